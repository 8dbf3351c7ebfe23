#include "driver.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "parser.hh"

namespace {

// Lets a stream read a string where it is: std::istringstream copies the
// text it is given (before C++20).
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(std::string& text) { setg(&text[0], &text[0], &text[0] + text.size()); }
};

}  // namespace

driver::driver() {}

driver::~driver() {}

CompUnit* driver::parse(const std::string& f) {
    file = f;
    // A failed parse must not hand back the tree of an earlier one.
    root = nullptr;
    errno = 0;
    instream.open(file, std::ios_base::in);
    if (!instream.is_open()) {
        io_error("cannot open", errno);
        return root;
    }
    std::string text = preprocess();
    if (instream.bad()) {
        io_error("cannot read", errno);
        scan_end();
        return root;
    }
    // Locations count characters in an int; refuse what they cannot count.
    if (text.size() >= static_cast<size_t>(INT_MAX)) {
        io_error("cannot read", EFBIG);
        scan_end();
        return root;
    }
    TextBuffer buffer(text);
    std::istream poss_stringstream(&buffer);
    lexer.switch_streams(&poss_stringstream, nullptr);
    yy::parser parser(*this);
    parser.parse();
    scan_end();
    return root;
}

std::string driver::preprocess() {
    // A regular file is read into a string of its size in one go; anything
    // else, and whatever a growing file adds, in chunks.
    std::error_code unknown;
    uintmax_t expected = std::filesystem::file_size(file, unknown);
    size_t chunk = !unknown && expected < INT_MAX ? static_cast<size_t>(expected) + 1 : size_t(1) << 16;
    std::string source;
    size_t size = 0;
    errno = 0;
    do {
        source.resize(size + chunk);
        instream.read(&source[size], static_cast<std::streamsize>(chunk));
        size += static_cast<size_t>(instream.gcount());
        chunk = size_t(1) << 16;
    } while (instream);
    source.resize(size);
    return rewrite(source);
}

namespace {

// The text from `pos` up to the next `delimiter` (or the end), as std::getline
// reads it; `pos` moves past the delimiter.
std::string_view next_piece(std::string_view text, size_t& pos, char delimiter) {
    size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(pos, end - pos);
    pos = end + 1;
    return piece;
}

// One line that holds a tab or a timing statement, piece by piece.
void rewrite_pieces(std::string& poss, std::string_view line, int line_pos) {
    // Pieces are what lies between single spaces; a trailing space ends
    // the last piece without starting an empty one.
    size_t piece_start = 0;
    while (piece_start < line.size()) {
        std::string_view word = next_piece(line, piece_start, ' ');

        size_t tab_num = word.find_first_not_of('\t');
        if (tab_num == std::string_view::npos) {
            word = {};  // a piece of tabs only shrinks to nothing
        } else {
            poss.append(tab_num, '\t');
            word.remove_prefix(tab_num);
        }
        if (word == "starttime();") {
            poss.append("_sysy_starttime(").append(std::to_string(line_pos)).append("); ");
        } else if (word == "stoptime();") {
            poss.append("_sysy_stoptime(").append(std::to_string(line_pos)).append("); ");
        } else {
            poss.append(word).push_back(' ');
        }
    }
}

}  // namespace

std::string driver::rewrite(std::string_view text) {
    std::string poss;
    poss.reserve(text.size() + text.size() / 4 + 16);
    int line_pos = 0;
    size_t line_start = 0;
    while (line_start < text.size()) {
        std::string_view line = next_piece(text, line_start, '\n');
        ++line_pos;

        // Most lines have neither: they keep their text and gain a space,
        // unless they are empty or already end in one.
        if (line.find('\t') != std::string_view::npos || line.find("time();") != std::string_view::npos) {
            rewrite_pieces(poss, line, line_pos);
        } else {
            poss.append(line);
            if (!line.empty() && line.back() != ' ') poss.push_back(' ');
        }
        poss.push_back('\n');
    }
    return poss;
}

void driver::scan_end() { instream.close(); }

void driver::error(const yy::location& l, const std::string& m) {
    std::cout.flush();
    std::cerr << l << ": " << m << std::endl;
}

void driver::error(const std::string& m) {
    std::cout.flush();
    std::cerr << m << std::endl;
}

void driver::io_error(const char* what, int error_number) {
    error(std::string(what) + " '" + file + "': " + std::strerror(error_number));
}
