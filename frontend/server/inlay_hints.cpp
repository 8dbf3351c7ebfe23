// Inlay hints: where an int becomes a float or a float an int without a
// word in the text, the conversion before the expression.
#include <algorithm>

#include "answers.h"

namespace sysy::server {

void write_inlay_hints(const Analysis& analysis, Position start, Position end, const ClientOptions& client,
                       JsonWriter& out) {
    out.StartArray();
    if (analysis.model) {
        uint32_t begin = analysis.lines->offset(start, client.encoding);
        uint32_t finish = analysis.lines->offset(end, client.encoding);
        PositionCursor cursor(*analysis.lines, client.encoding);
        std::vector<std::pair<uint32_t, const Conversion*>> hints;
        for (const Conversion& c : analysis.model->conversions()) {
            if (!c.expression) continue;
            uint32_t at = c.expression->range.begin;
            if (at >= begin && at <= finish) hints.emplace_back(at, &c);
        }
        // In order; at one place the outer conversion first: "(int)(float)a + b".
        std::sort(hints.begin(), hints.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->expression->range.end > b.second->expression->range.end;
        });
        for (const auto& [at, c] : hints) {
            out.StartObject();
            out.Key("position");
            write_position(out, cursor.at(at));
            out.Key("label");
            out.String(c->to == BaseType::Float ? "(float)" : "(int)");
            out.Key("kind");
            out.Int(1);  // Type
            out.Key("paddingRight");
            out.Bool(false);
            out.Key("tooltip");
            out.String(c->to == BaseType::Float ? "the int becomes a float here" : "the float becomes an int here (truncated)");
            out.EndObject();
        }
    }
    out.EndArray();
}

}  // namespace sysy::server
