/*
 * Serves the Language Server Protocol over a byte stream: it reads JSON-RPC messages one by one,
 * checks them and routes them by method. Control runs from run through handle to dispatch, which
 * answers simple requests itself and hands those about a document to that document, with a
 * callback that writes the answer once an analysis is there. Callbacks may run on pool threads, so
 * the table of waiting requests and the log have their own mutexes, and one atomic per request
 * decides who answers it. A session must begin with initialize; after shutdown only exit has an
 * effect.
 */
#include "server.h"

#include <iostream>

#include "document.h"
#include "worker_pool.h"

#ifndef SYSY_VERSION
// Goes to the client as the version in serverInfo; a build that defines the macro overrides it.
#define SYSY_VERSION "0"
#endif

namespace sysy::server {

namespace {

// Ids are kept in this written form, so the number 7 and the string "7" stay two different keys,
// and either can be pasted into an answer as it is.
std::string json_text(const JsonValue& value) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    value.Accept(out);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// For the message envelopes that are put together by hand: the result carries its own quotes.
std::string quoted(std::string_view text) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write_string(out, text);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A null list or one that is not an array holds nothing, so the result of a failed path lookup can
// be passed straight in. Items that are not strings are passed over.
bool has_string(const JsonValue* list, const char* wanted) {
    if (!list || !list->IsArray()) return false;
    for (const auto& item : list->GetArray())
        if (item.IsString() && std::string_view(item.GetString(), item.GetStringLength()) == wanted) return true;
    return false;
}

// The members of an object, or null: each step of a path of names.
const JsonValue* path(const JsonValue& root, std::initializer_list<const char*> names) {
    const JsonValue* at = &root;
    for (const char* name : names) {
        at = find(*at, name);
        // The first name that is missing ends the walk, so callers test one pointer however deep
        // the path is.
        if (!at) return nullptr;
    }
    return at;
}

// ---- The features a document's worker runs ----

void document_symbols(const Analysis& a, const ClientOptions& c, const JsonValue&, JsonWriter& out) {
    write_document_symbols(a, c, out);
}
// Reads no parameters but has the same signature as its neighbours, since document_request takes
// them all as a Feature.
void folding_ranges(const Analysis& a, const ClientOptions& c, const JsonValue&, JsonWriter& out) {
    write_folding_ranges(a, c, out);
}
void semantic_tokens(const Analysis& a, const ClientOptions& c, const JsonValue&, JsonWriter& out) {
    write_semantic_tokens(a, c, out);
}
void code_actions(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    Range range = range_of(member(params, "range"));
    write_code_actions(a, range.start, range.end, c, out);
}
Position position_param(const JsonValue& params) { return position_of(member(params, "position")); }
void definition(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_definition(a, position_param(params), c, out);
}
void references(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    const JsonValue* context = find(params, "context");
    // A request without a context is answered as if it had asked for no declaration.
    write_references(a, position_param(params), context && flag(*context, "includeDeclaration"), c, out);
}
void highlights(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_highlights(a, position_param(params), c, out);
}
void prepare_rename(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_prepare_rename(a, position_param(params), c, out);
}
void rename(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_rename(a, position_param(params), string_member(params, "newName"), c, out);
}
void hover(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_hover(a, position_param(params), c, out);
}
void completion(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_completion(a, position_param(params), c, out);
}
void signature_help(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    write_signature_help(a, position_param(params), c, out);
}
void inlay_hints(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    Range range = range_of(member(params, "range"));
    write_inlay_hints(a, range.start, range.end, c, out);
}
void selection_ranges(const Analysis& a, const ClientOptions& c, const JsonValue& params, JsonWriter& out) {
    const JsonValue& list = member(params, "positions");
    // RapidJSON's GetArray may only be called on an array, so the type is checked first; the
    // exception becomes an invalid_params answer in document_request.
    if (!list.IsArray()) throw InvalidParams("'positions' is not an array");
    std::vector<Position> positions;
    for (const auto& item : list.GetArray()) positions.push_back(position_of(item));
    write_selection_ranges(a, positions, c, out);
}

}  // namespace

// The pool's size: none when threads are off, else the number asked for, else the default. With
// threads on and workers 0 it is default_threads(); with threads off and workers 4 it is still 0,
// and handle runs the work itself.
Server::Server(MessageSink& out, ServerOptions options)
    : out_(out), options_(options),
      pool_(std::make_unique<WorkerPool>(
          !options.threads ? 0 : options.workers ? options.workers : WorkerPool::default_threads())) {}

// After a run that has ended by itself this is the second stop: no documents are left by then, and
// only the pool is told again.
Server::~Server() { stop(); }

// Documents are given the pool when they are made, so they are closed and dropped before it stops.
void Server::stop() {
    for (auto& [uri, document] : documents_) document->close(false);
    documents_.clear();
    pool_->stop();
}

// Returns after an exit message or at the end of the input. A message that cannot be used costs
// only itself: the loop goes on to the next.
int Server::run(ByteSource& in) {
    MessageReader reader(in);
    std::string body, problem;
    while (!exited_) {
        // Cleared each round, so that a problem from an earlier message is not reported again at
        // the end of the input.
        problem.clear();
        MessageReader::Result result = reader.next(body, problem);
        if (result == MessageReader::Result::end) {
            // The input is over, so the problem is only logged and no error is sent.
            if (!problem.empty()) log(1, problem);
            break;
        }
        if (result == MessageReader::Result::bad_header) {
            // This header gets an error of its own, so bytes out of step after it no longer count
            // as the rest of an earlier bad body.
            last_not_json_ = false;
            bad_header(problem);
            continue;
        }
        if (result == MessageReader::Result::out_of_step) {
            // Right after a body that was not JSON, these bytes are most
            // likely its rest (its Content-Length too short): it has had
            // its error already.
            if (last_not_json_) log(1, "skipped to the next header: " + problem);
            else bad_header(problem);
            // Only the first stretch out of step after a bad body goes without an error; a second
            // in a row is reported to the client.
            last_not_json_ = false;
            continue;
        }
        handle(body);
    }
    // Done before the status is taken, so that documents are closed and the pool is stopped when
    // the caller gets it.
    stop();
    return exit_status();
}

// A line is written when its level is not above the configured one: at log_level 1, level 1 lines
// appear and level 2 lines do not. The lock keeps lines from several threads whole.
void Server::log(int level, const std::string& line) {
    if (options_.log_level < level) return;
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::cerr << "sysy-lsp: " << line << '\n' << std::flush;
}

// Both arguments are JSON already and are pasted in unchecked: the id "a" with its quotes and the
// result null give {"jsonrpc":"2.0","id":"a","result":null}. A bare string passed as either would
// break the message.
void Server::send_result(const std::string& id, std::string_view result_json) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":";
    body.append(result_json);
    body += '}';
    // Tested here as well as in log, so that the shortened copy is not built when nobody will see
    // it.
    if (options_.log_level >= 2) log(2, "<-- " + body.substr(0, 300));
    out_.send(body);
}

// An empty id is written as null, which JSON-RPC asks for when the request's id could not be read.
// The message is plain text and is quoted here, unlike the id.
void Server::send_error(const std::string& id, int code, std::string_view message) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":" + (id.empty() ? std::string("null") : id) +
                       ",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":" + quoted(message) + "}}";
    log(1, "<-- " + body);
    out_.send(body);
}

// The method is quoted here, but params_json must be finished JSON.
void Server::send_notification(std::string_view method, std::string_view params_json) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"method\":" + quoted(method) + ",\"params\":";
    body.append(params_json);
    body += '}';
    if (options_.log_level >= 2) log(2, "<-- " + body.substr(0, 300));
    out_.send(body);
}

// The type is the protocol's message type, where 1 is an error and 2 a warning.
void Server::show_log(int type, std::string_view message) {
    JsonBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    out.Key("type");
    out.Int(type);
    out.Key("message");
    write_string(out, message);
    out.EndObject();
    send_notification("window/logMessage", std::string_view(buffer.GetString(), buffer.GetSize()));
}

void Server::bad_header(const std::string& problem) {
    log(1, "bad header: " + problem);
    send_error("", parse_error, "bad message header: " + problem);
}

// Called from the reading thread by cancel and from request callbacks, hence the lock. Callers
// must not hold requests_mutex_ already, as a std::mutex cannot be locked twice by one thread.
void Server::forget_request(const std::string& id) {
    std::lock_guard<std::mutex> lock(requests_mutex_);
    requests_.erase(id);
}

void Server::handle(std::string_view body) {
    if (options_.log_level >= 2) log(2, "--> " + std::string(body.substr(0, 300)));
    // Declared outside the if because body may become a view into it and is read by the parser
    // below.
    std::string repaired;
    if (replace_lone_surrogates(body, repaired)) body = repaired;
    auto message = std::make_shared<JsonDocument>();
    // Parse copies the strings out of body, so the document can outlive the buffer run reuses for
    // the next message. It is shared because a queued request goes on reading its parameters from
    // it. The flag makes text that is not valid UTF-8 a parse error.
    message->Parse<rapidjson::kParseValidateEncodingFlag>(body.data(), body.size());
    // Kept past this call: run looks at it when the next bytes are out of step.
    last_not_json_ = message->HasParseError();
    if (last_not_json_) {
        send_error("", parse_error, "the message is not JSON");
        return;
    }
    if (!message->IsObject()) {
        send_error("", invalid_request, "a message is a JSON object");
        return;
    }
    // The id: a number or a string; a message with none is a notification.
    std::string id;
    const JsonValue* id_value = find(*message, "id");
    if (id_value) {
        // IsInt64 turns down fractions, so an id of 1.5 gets the error below. A null id passes for
        // now with id left empty, and is refused once the message proves to have a method.
        if (id_value->IsInt64() || id_value->IsString()) {
            id = json_text(*id_value);
        } else if (!id_value->IsNull()) {
            send_error("", invalid_request, "an id is a number or a string");
            return;
        }
    }
    const JsonValue* version = find(*message, "jsonrpc");
    if (!version || !version->IsString() || std::string_view(version->GetString()) != "2.0") {
        // Sent even when the message had no id; the answer then carries null.
        send_error(id, invalid_request, "the message is not JSON-RPC 2.0");
        return;
    }
    const JsonValue* method = find(*message, "method");
    if (!method) {
        // A response to a request of ours: the server sends none it waits for.
        if (find(*message, "result") || find(*message, "error")) return;
        send_error(id, invalid_request, "the message has no method");
        return;
    }
    if (!method->IsString()) {
        send_error(id, invalid_request, "the method is not a string");
        return;
    }
    // An id that is present but null still makes a request, so it is refused here and not taken
    // for a notification.
    bool is_request = id_value != nullptr;
    if (is_request && id_value->IsNull()) {
        send_error("", invalid_request, "a request's id may not be null");
        return;
    }
    // Stands in for missing params, so the handlers always have a value to look in. Being static,
    // it outlives the call.
    static const JsonValue no_params(rapidjson::kObjectType);
    const JsonValue* params = find(*message, "params");
    // Null is as good as none: clients send it for requests of no parameters.
    if (params && params->IsNull()) params = nullptr;
    // An array gets through, as JSON-RPC allows one; initialize turns it down itself.
    if (params && !params->IsObject() && !params->IsArray()) {
        if (is_request) send_error(id, invalid_params, "params is an object or an array");
        return;
    }
    std::string name(method->GetString(), method->GetStringLength());
    try {
        // What a handler throws ends here, so one bad message does not end the loop in run.
        // Requests get an error answer; notifications, which may have none, are only logged.
        dispatch(name, id, is_request, message, params ? *params : no_params);
    } catch (const InvalidParams& e) {
        log(1, name + ": " + e.what());
        if (is_request) send_error(id, invalid_params, e.what());
        // A notification has no answer: the client's log is where it is seen.
        else show_log(2, "sysy-lsp: " + name + " was left out: " + e.what());
    } catch (const std::exception& e) {
        log(1, name + ": " + e.what());
        if (is_request) send_error(id, internal_error, e.what());
    }
    // Without threads (or none to be had) the work of the message is done
    // before the next is read.
    if (!options_.threads || pool_->threads() == 0) pool_->run_pending();
}

void Server::dispatch(const std::string& method, const std::string& id, bool is_request,
                      const std::shared_ptr<JsonDocument>& message, const JsonValue& params) {
    // Tested before the state checks, so exit works before initialize and after shutdown alike.
    // The loop in run sees the flag once this message is done.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    // Until initialize succeeds, other requests are refused and notifications dropped without a
    // word, as is an initialize sent without an id.
    if (!initialized_) {
        if (method == "initialize" && is_request) {
            initialize(id, params);
        } else if (is_request) {
            send_error(id, server_not_initialized, "the server is not initialized");
        }
        return;
    }
    // A second shutdown also ends up here and gets the error.
    if (shut_down_) {
        if (is_request) send_error(id, invalid_request, "the server has been shut down");
        return;
    }
    if (is_request) {
        if (method == "initialize") {
            send_error(id, invalid_request, "the server is initialized already");
        } else if (method == "shutdown") {
            // Only the flag changes: the documents stay until stop, and requests already queued
            // can still be answered.
            shut_down_ = true;
            send_result(id, "null");
        } else if (method == "textDocument/documentSymbol") {
            document_request(id, message, params, document_symbols);
        } else if (method == "textDocument/foldingRange") {
            document_request(id, message, params, folding_ranges);
        } else if (method == "textDocument/semanticTokens/full") {
            document_request(id, message, params, semantic_tokens);
        } else if (method == "textDocument/definition" || method == "textDocument/declaration") {
            // Both methods get the same answer.
            document_request(id, message, params, definition);
        } else if (method == "textDocument/references") {
            document_request(id, message, params, references);
        } else if (method == "textDocument/documentHighlight") {
            document_request(id, message, params, highlights);
        } else if (method == "textDocument/prepareRename") {
            document_request(id, message, params, prepare_rename);
        } else if (method == "textDocument/rename") {
            document_request(id, message, params, rename);
        } else if (method == "textDocument/hover") {
            document_request(id, message, params, hover);
        } else if (method == "textDocument/completion") {
            document_request(id, message, params, completion);
        } else if (method == "textDocument/signatureHelp") {
            document_request(id, message, params, signature_help);
        } else if (method == "textDocument/inlayHint") {
            document_request(id, message, params, inlay_hints);
        } else if (method == "textDocument/codeAction") {
            document_request(id, message, params, code_actions);
        } else if (method == "textDocument/selectionRange") {
            document_request(id, message, params, selection_ranges);
        } else if (method == "workspace/symbol") {
            // Belongs to no single document, so it is answered here on the reading thread and
            // cannot be cancelled.
            workspace_symbols(id, params);
        } else {
            send_error(id, method_not_found, "no such method: " + method);
        }
        return;
    }
    // Only notifications get this far: a didOpen sent with an id was answered with
    // method_not_found above.
    if (method == "textDocument/didOpen") {
        did_open(params);
    } else if (method == "textDocument/didChange") {
        did_change(params);
    } else if (method == "textDocument/didClose") {
        did_close(params);
    } else if (method == "$/cancelRequest") {
        cancel(params);
    } else {
        // initialized, didSave, $/setTrace and whatever else: nothing to do.
        log(2, "ignored: " + method);
    }
}

void Server::initialize(const std::string& id, const JsonValue& params) {
    // Thrown before initialized_ is set, so the client may send initialize again.
    if (!params.IsObject()) throw InvalidParams("initialize takes an object");
    const JsonValue* capabilities = find(params, "capabilities");
    if (capabilities && capabilities->IsObject()) {
        const JsonValue& c = *capabilities;
        // UTF-8 where the client offers it: the front end counts in bytes.
        // clangd's offsetEncoding came before the protocol's positionEncodings;
        // a client that sent it reads the answer there too.
        const JsonValue* offered = path(c, {"general", "positionEncodings"});
        const JsonValue* offered_before = path(c, {"offsetEncoding"});
        // The client's order of preference does not count: a list of utf-16 then utf-8 still gives
        // UTF-8. Without utf-8 in either list the encoding keeps its default.
        if (has_string(offered, "utf-8") || has_string(offered_before, "utf-8")) client_.encoding = Encoding::utf8;
        // The old key is answered only to a client that sent it as an array, whichever encoding
        // was chosen.
        offset_encoding_extension_ = offered_before && offered_before->IsArray();
        if (const JsonValue* symbols = path(c, {"textDocument", "documentSymbol"}))
            client_.hierarchical_symbols = flag(*symbols, "hierarchicalDocumentSymbolSupport");
        if (const JsonValue* folding = path(c, {"textDocument", "foldingRange"}))
            client_.line_folding_only = flag(*folding, "lineFoldingOnly");
        if (const JsonValue* diagnostics = path(c, {"textDocument", "publishDiagnostics"}))
            client_.related_information = flag(*diagnostics, "relatedInformation");
        client_.markdown_hover = has_string(path(c, {"textDocument", "hover", "contentFormat"}), "markdown");
    }
    // Set once client_ is filled in. dispatch refuses a second initialize, so this function does
    // not write the options again while request callbacks read them on other threads.
    initialized_ = true;

    JsonBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    out.Key("capabilities");
    out.StartObject();
    out.Key("positionEncoding");
    out.String(encoding_name(client_.encoding));
    out.Key("textDocumentSync");
    out.StartObject();
    out.Key("openClose");
    out.Bool(true);
    out.Key("change");
    out.Int(2);  // incremental
    out.EndObject();
    // A provider announced here needs its branch in dispatch, or the client's requests for it get
    // method_not_found.
    for (const char* provider : {"definitionProvider", "declarationProvider", "referencesProvider",
                                 "documentHighlightProvider", "hoverProvider", "inlayHintProvider"}) {
        out.Key(provider);
        out.Bool(true);
    }
    out.Key("renameProvider");
    out.StartObject();
    out.Key("prepareProvider");
    out.Bool(true);
    out.EndObject();
    out.Key("completionProvider");
    out.StartObject();
    out.Key("triggerCharacters");
    // Left empty: no character asks for completion beyond what the client does by itself while a
    // word is typed.
    out.StartArray();
    out.EndArray();
    out.EndObject();
    out.Key("signatureHelpProvider");
    out.StartObject();
    out.Key("triggerCharacters");
    out.StartArray();
    // The parenthesis opens a call and the comma moves on to its next argument, the two moments
    // when the help changes.
    out.String("(");
    out.String(",");
    out.EndArray();
    out.EndObject();
    out.Key("documentSymbolProvider");
    out.Bool(true);
    out.Key("workspaceSymbolProvider");
    out.Bool(true);
    out.Key("foldingRangeProvider");
    out.Bool(true);
    out.Key("selectionRangeProvider");
    out.Bool(true);
    out.Key("codeActionProvider");
    out.StartObject();
    out.Key("codeActionKinds");
    out.StartArray();
    out.String("quickfix");
    out.EndArray();
    out.EndObject();
    out.Key("semanticTokensProvider");
    out.StartObject();
    out.Key("legend");
    // Tokens are sent as indexes into this legend, so its order must agree with the numbers
    // write_semantic_tokens uses.
    write_semantic_token_legend(out);
    out.Key("full");
    out.Bool(true);
    // dispatch has a branch for the full request only.
    out.Key("range");
    out.Bool(false);
    out.EndObject();
    // Closes capabilities: offsetEncoding and serverInfo stand beside it in the result, not
    // inside.
    out.EndObject();
    if (offset_encoding_extension_) {
        out.Key("offsetEncoding");
        out.String(encoding_name(client_.encoding));
    }
    out.Key("serverInfo");
    out.StartObject();
    out.Key("name");
    out.String("sysy-lsp");
    out.Key("version");
    out.String(SYSY_VERSION);
    out.EndObject();
    out.EndObject();
    send_result(id, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// Null when the document is not open. The shared pointer keeps a document alive for the caller
// even after it leaves the map. The map has no lock, so request callbacks must stay away from it.
std::shared_ptr<Document> Server::document(const std::string& uri) const {
    auto it = documents_.find(uri);
    return it == documents_.end() ? nullptr : it->second;
}

void Server::did_open(const JsonValue& params) {
    const JsonValue& item = object_member(params, "textDocument");
    // All three members are read before anything changes: if one of them throws, a document
    // already open under this uri stays as it was.
    std::string uri = string_member(item, "uri");
    std::string text = string_member(item, "text");
    int64_t version = integer_member(item, "version");
    // Opened twice: the second text is the one.
    if (auto old = document(uri)) old->close();
    auto opened = std::make_shared<Document>(*this, *pool_, closings_, uri);
    // Assigned, not inserted, so that a document opened twice has its entry replaced.
    documents_[uri] = opened;
    opened->open(std::move(text), version);
}

void Server::did_change(const JsonValue& params) {
    const JsonValue& item = object_member(params, "textDocument");
    std::string uri = string_member(item, "uri");
    auto target = document(uri);
    if (!target) {
        log(1, "a change to a document that is not open: " + uri);
        // A notification cannot be answered with an error, so the client hears of it through its
        // log.
        show_log(2, "sysy-lsp: a change to a document that is not open was left out: " + uri);
        return;
    }
    // What can be read is applied; a change that cannot be read at all
    // leaves the text here unlike the client's, which the document's
    // diagnostics then say until the client sends the whole text again.
    std::string problem;
    bool lost = false;  // a change left out: the texts differ
    const JsonValue* version_value = find(item, "version");
    // If the new version cannot be read, the old number stays. That alone loses no text: the
    // changes are still applied, and lost stays false.
    int64_t version = target->version();
    if (version_value && version_value->IsInt64()) version = version_value->GetInt64();
    else problem = "'version' is not an integer";
    std::vector<TextChange> changes;
    const JsonValue* list = find(params, "contentChanges");
    if (!list || !list->IsArray()) {
        problem = "'contentChanges' is not an array";
        lost = true;
    } else {
        for (const auto& entry : list->GetArray()) {
            try {
                TextChange change;
                change.text = string_member(entry, "text");
                if (const JsonValue* range = find(entry, "range")) {
                    // A change with a range replaces that part of the text; by the protocol, one
                    // without replaces it all.
                    change.whole = false;
                    change.range = range_of(*range);
                }
                changes.push_back(std::move(change));
            } catch (const InvalidParams& e) {
                problem = std::string("a change that cannot be read: ") + e.what();
                lost = true;
                // Each change counts its positions in the text the one before it left, so nothing
                // after an unreadable change can be placed. Of three changes with the second
                // unreadable, the first is applied and the third dropped.
                break;
            }
        }
    }
    // Called even with no changes to apply, so that the document still learns the version and
    // whether text was lost.
    target->change(changes, version, lost);
    if (problem.empty()) return;
    log(1, "didChange of " + uri + ": " + problem);
    // Lost text is shown as an error with advice, a bad version alone as a warning.
    show_log(lost ? 1 : 2, "sysy-lsp: " + problem + " (in a change to " + uri + ")" +
                               (lost ? "; the server's copy of the document may now differ from the editor's: "
                                       "close and reopen it"
                                     : ""));
}

void Server::did_close(const JsonValue& params) {
    std::string uri = document_uri(params);
    auto target = document(uri);
    // Closing a document that is not open changes nothing and is passed over silently.
    if (!target) return;
    // Taken out of the map first, so later messages find it closed; target keeps it alive for the
    // call below.
    documents_.erase(uri);
    target->close();
}

void Server::cancel(const JsonValue& params) {
    const JsonValue& id_value = member(params, "id");
    if (!id_value.IsInt64() && !id_value.IsString()) throw InvalidParams("'id' is a number or a string");
    // Written the same way as in handle, so the key matches: cancelling 5 does not touch a request
    // whose id is the string "5".
    std::string id = json_text(id_value);
    std::shared_ptr<std::atomic<int>> state;
    {
        std::lock_guard<std::mutex> lock(requests_mutex_);
        auto it = requests_.find(id);
        if (it == requests_.end()) return;  // answered already, or never asked
        // The state is copied out and the lock released before going on, because forget_request
        // takes the same mutex.
        state = it->second;
    }
    int waiting = 0;
    // Whoever moves the state away from 0 sends the answer: 1 here for cancelled, 2 in
    // document_request for being answered. If the callback was first, the exchange fails and
    // nothing is sent, so a request does not get two answers.
    if (state->compare_exchange_strong(waiting, 1)) {
        forget_request(id);
        send_error(id, request_cancelled, "the request was cancelled");
    }
}

// Queues a feature on the document named in params. The callback runs when the document calls it
// with an analysis, or with null if it was closed, possibly on another thread.
void Server::document_request(const std::string& id, const std::shared_ptr<JsonDocument>& message,
                              const JsonValue& params, Feature feature) {
    // May throw, and does so before the request is entered in the table, so no entry is left
    // behind.
    std::string uri = document_uri(params);
    auto target = document(uri);
    if (!target) {
        send_error(id, invalid_params, "the document is not open: " + uri);
        return;
    }
    auto state = std::make_shared<std::atomic<int>>(0);
    {
        std::lock_guard<std::mutex> lock(requests_mutex_);
        // Entered before the document gets the request: the callback may run at once, and its
        // forget_request would otherwise come too early and leave the entry in the table.
        requests_[id] = state;
    }
    // Points into the parsed message, so the callback also captures message, which keeps the
    // parameters alive until it is done.
    const JsonValue* params_in_message = &params;
    target->request([this, id, message, params_in_message, feature, state](const Analysis* analysis) {
        int waiting = 0;
        if (!state->compare_exchange_strong(waiting, 2)) return;  // cancelled, and answered so
        // From here a cancel finds no entry and returns: work that has begun is carried through
        // and answered.
        forget_request(id);
        if (!analysis) {
            send_error(id, content_modified, "the document was closed");
            return;
        }
        // The callback can run after handle has left its own try block, so exceptions are turned
        // into answers here.
        try {
            // The result is built apart from the message: if the feature throws halfway, the
            // unfinished JSON is dropped and only the error goes out.
            JsonBuffer buffer;
            JsonWriter out(buffer);
            feature(*analysis, client_, *params_in_message, out);
            send_result(id, std::string_view(buffer.GetString(), buffer.GetSize()));
        } catch (const InvalidParams& e) {
            send_error(id, invalid_params, e.what());
        } catch (const RequestFailed& e) {
            send_error(id, request_failed, e.what());
        } catch (const std::exception& e) {
            send_error(id, internal_error, e.what());
        }
    });
}

void Server::workspace_symbols(const std::string& id, const JsonValue& params) {
    std::string query = string_member(params, "query");
    // The latest analysis of each document that has one: a document still
    // being analysed holds nobody up.
    std::vector<std::shared_ptr<const Analysis>> held;
    // Plain pointers for the writer; the shared pointers in held keep the analyses alive until the
    // answer is written, even if a document gets a newer one meanwhile.
    std::vector<const Analysis*> analyses;
    for (const auto& [uri, document] : documents_) {
        if (auto analysis = document->latest()) {
            // The pointer is taken before the move on the next line, which leaves analysis empty.
            analyses.push_back(analysis.get());
            held.push_back(std::move(analysis));
        }
    }
    JsonBuffer buffer;
    JsonWriter out(buffer);
    write_workspace_symbols(analyses, query, 1000, client_, out);
    send_result(id, std::string_view(buffer.GetString(), buffer.GetSize()));
}

}  // namespace sysy::server
