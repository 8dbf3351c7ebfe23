// The answers to the requests, each from one analysis, written as the
// protocol's JSON result. Each feature lives in its own file.
#ifndef SYSY_SERVER_ANSWERS_H
#define SYSY_SERVER_ANSWERS_H

#include <string>
#include <string_view>
#include <vector>

#include "document_analysis.h"
#include "json.h"

namespace sysy::server {

// What the client said it can take, as far as the answers depend on it.
struct ClientOptions {
    Encoding encoding = Encoding::utf16;
    bool hierarchical_symbols = false;
    bool line_folding_only = false;
    bool related_information = false;
    bool markdown_hover = false;
};

// The parameters of textDocument/publishDiagnostics.
// `out_of_step`: a change could not be read, so the text analysed may not be
// the client's; a first diagnostic says so.
void write_diagnostics(const Analysis& analysis, const ClientOptions& client, JsonWriter& out,
                       bool out_of_step = false);

// textDocument/codeAction: the fix-its of the messages that touch the
// range, each a quick fix.
void write_code_actions(const Analysis& analysis, Position start, Position end, const ClientOptions& client,
                        JsonWriter& out);

// textDocument/documentSymbol: DocumentSymbol[] or SymbolInformation[].
void write_document_symbols(const Analysis& analysis, const ClientOptions& client, JsonWriter& out);
// The SymbolInformation of the symbols of each analysis whose names match
// `query` (its characters in order, case aside), at most `limit` in all.
void write_workspace_symbols(const std::vector<const Analysis*>& analyses, std::string_view query, size_t limit,
                             const ClientOptions& client, JsonWriter& out);

// textDocument/foldingRange: FoldingRange[].
void write_folding_ranges(const Analysis& analysis, const ClientOptions& client, JsonWriter& out);

// The legend textDocument/semanticTokens/full answers in.
void write_semantic_token_legend(JsonWriter& out);
// textDocument/semanticTokens/full: SemanticTokens.
void write_semantic_tokens(const Analysis& analysis, const ClientOptions& client, JsonWriter& out);

// ---- From the semantic model ----

// The symbol whose name is at `position` (its declaration or a use), and
// where that name is; null without a model or a name there.
const Symbol* symbol_under(const Analysis& analysis, Position position, const ClientOptions& client,
                           SourceRange* name);
// How hover and completion spell a symbol: "int add(int a, int b[])",
// "const int N".
std::string signature_text(const Symbol& symbol);
std::string declaration_text(const Symbol& symbol);

// textDocument/definition and textDocument/declaration: a Location or null.
void write_definition(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out);
// textDocument/references: Location[].
void write_references(const Analysis& analysis, Position position, bool with_declaration,
                      const ClientOptions& client, JsonWriter& out);
// textDocument/documentHighlight: DocumentHighlight[], writes and reads.
void write_highlights(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out);
// textDocument/prepareRename and textDocument/rename (a WorkspaceEdit);
// RequestFailed where the name cannot be renamed or the new one would clash.
void write_prepare_rename(const Analysis& analysis, Position position, const ClientOptions& client,
                          JsonWriter& out);
void write_rename(const Analysis& analysis, Position position, const std::string& new_name,
                  const ClientOptions& client, JsonWriter& out);
// textDocument/hover: a Hover or null.
void write_hover(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out);
// textDocument/completion: a CompletionList.
void write_completion(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out);
// textDocument/signatureHelp: a SignatureHelp or null.
void write_signature_help(const Analysis& analysis, Position position, const ClientOptions& client,
                          JsonWriter& out);
// textDocument/inlayHint: InlayHint[] over a range.
void write_inlay_hints(const Analysis& analysis, Position start, Position end, const ClientOptions& client,
                       JsonWriter& out);

// textDocument/selectionRange: SelectionRange[], one per position.
void write_selection_ranges(const Analysis& analysis, const std::vector<Position>& positions,
                            const ClientOptions& client, JsonWriter& out);

}  // namespace sysy::server

#endif
