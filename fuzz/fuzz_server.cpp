// libFuzzer target: the language server on arbitrary bytes, two ways.
//
// First byte even: the rest is the client's side of a session, read by the
// message reader after an initialize and an open of a small program. Odd: the
// rest is a list of edits and requests on one document, each sent as a
// well-formed message (whatever bytes the text has), so that the document's
// updates and every feature see arbitrary texts and positions.
//
// The server runs without threads: every analysis and answer is made while
// its message is handled, so a run is the same each time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "json.h"
#include "server.h"
#include "transport.h"

using namespace sysy::server;

namespace {

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string json_string(std::string_view text) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write_string(out, text);
    return buffer.GetString();
}

const char* const opening =
    "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"capabilities\":{"
    "\"textDocument\":{\"documentSymbol\":{\"hierarchicalDocumentSymbolSupport\":true}}}}}";

std::string open_message(const std::string& text) {
    return "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
           "{\"uri\":\"file:///f.sy\",\"languageId\":\"sysy\",\"version\":1,\"text\":" +
           json_string(text) + "}}}";
}

// Reads the input a piece at a time; past its end, zeros.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::string take(size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

std::string position(Bytes& in) {
    return "{\"line\":" + std::to_string(in.next() % 16) + ",\"character\":" + std::to_string(in.next() % 48) + "}";
}

std::string edits_session(Bytes& in) {
    std::string session = framed(opening);
    session += framed(open_message(in.take(in.next())));
    int64_t version = 1;
    const char* const features[] = {"documentSymbol", "foldingRange", "semanticTokens/full"};
    const char* const at_position[] = {"hover", "definition", "declaration", "references", "documentHighlight",
                                       "completion", "signatureHelp", "prepareRename", "rename"};
    const char* const over_range[] = {"inlayHint", "codeAction"};
    while (in.more()) {
        uint8_t op = in.next();
        std::string doc = "{\"uri\":\"file:///f.sy\"";
        if (op % 4 == 3) {
            // A request: on the whole document, at a position, or over a range.
            std::string body = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(version) + ",\"method\":\"textDocument/";
            std::string target = "\"textDocument\":" + doc + "}";
            uint8_t which = (op / 4) % 16;
            if (which < 3) {
                body += std::string(features[which]) + "\",\"params\":{" + target + "}}";
            } else if (which < 12) {
                body += std::string(at_position[which - 3]) + "\",\"params\":{" + target + ",\"position\":" +
                        position(in) + ",\"newName\":\"n" + std::to_string(in.next() % 4) +
                        "\",\"context\":{\"includeDeclaration\":true}}}";
            } else if (which < 14) {
                body += std::string(over_range[which - 12]) + "\",\"params\":{" + target + ",\"range\":{\"start\":" +
                        position(in) + ",\"end\":" + position(in) + "},\"context\":{\"diagnostics\":[]}}}";
            } else {
                body += "selectionRange\",\"params\":{" + target + ",\"positions\":[" + position(in) + "]}}";
            }
            session += framed(body);
            continue;
        }
        std::string change;
        if (op % 4 == 2) {
            change = "{\"text\":" + json_string(in.take(in.next())) + "}";
        } else {
            change = "{\"range\":{\"start\":" + position(in) + ",\"end\":" + position(in) + "},\"text\":" +
                     json_string(in.take(in.next() % 8)) + "}";
        }
        session += framed("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":" +
                          doc + ",\"version\":" + std::to_string(++version) + "},\"contentChanges\":[" + change + "]}}");
    }
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Bytes in{data + 1, size - 1};
    std::string session;
    if (data[0] % 2 == 0) {
        session = framed(opening) + framed(open_message("int main() {\n  int a = 1;\n  return a;\n}\n")) +
                  in.take(in.size);
    } else {
        session = edits_session(in);
    }
    StringSink out;
    ServerOptions options;
    options.threads = false;
    {
        Server server(out, options);
        MemorySource source(session);
        server.run(source);
    }
    // Every answer the server wrote is framed JSON.
    MemorySource written(out.bytes);
    MessageReader reader(written);
    std::string body, problem;
    while (reader.next(body, problem) == MessageReader::Result::message) {
        JsonDocument message;
        message.Parse(body.data(), body.size());
        if (message.HasParseError() || !message.IsObject()) __builtin_trap();
    }
    return 0;
}
