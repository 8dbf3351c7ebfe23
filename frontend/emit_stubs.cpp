// Placeholders until the writers of the other views land.
#include <stdexcept>

#include "emit.h"

void write_json(const ParsedFile&, const EmitOptions&, OutputBuffer&) { throw std::runtime_error("--emit=json is not built yet"); }
void write_dot(const ParsedFile&, const EmitOptions&, OutputBuffer&) { throw std::runtime_error("--emit=dot is not built yet"); }
void write_html(const ParsedFile&, const EmitOptions&, OutputBuffer&) { throw std::runtime_error("--emit=html is not built yet"); }
