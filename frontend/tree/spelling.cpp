/*
 * Maps each operator and type enumerator of the tree to a token kind and returns that token's
 * spelling, so no operator or keyword text is repeated here. A value outside its enumeration gives
 * an empty string, not null.
 */
#include "spelling.h"

#include "tokens.h"

// Each as the token of tokens.def that writes it.
namespace {

const char* written(sysy::TokenKind token) { return sysy::token_spelling(token); }

}  // namespace

const char* spelling(type_specifier type) {
    switch (type) {
    case TYPE_INT: return written(sysy::TokenKind::INT);
    case TYPE_FLOAT: return written(sysy::TokenKind::FLOAT);
    case TYPE_VOID: return written(sysy::TokenKind::VOID);
    }
    return "";
}

const char* spelling(relop op) {
    switch (op) {
    case OP_LE: return written(sysy::TokenKind::LE);
    case OP_LT: return written(sysy::TokenKind::LT);
    case OP_GE: return written(sysy::TokenKind::GE);
    case OP_GT: return written(sysy::TokenKind::GT);
    // RelExp and EqExp share relop, so equality is handled here too.
    case OP_EQU: return written(sysy::TokenKind::EQU);
    case OP_NE: return written(sysy::TokenKind::NE);
    }
    return "";
}

const char* spelling(addop op) {
    // OP_SUB is tested rather than assumed, so a stray value gives "" as in the switches.
    return op == OP_ADD ? written(sysy::TokenKind::ADD) : op == OP_SUB ? written(sysy::TokenKind::SUB) : "";
}

const char* spelling(mulop op) {
    switch (op) {
    case OP_MUL: return written(sysy::TokenKind::MUL);
    case OP_DIV: return written(sysy::TokenKind::DIV);
    case OP_MOD: return written(sysy::TokenKind::MOD);
    }
    return "";
}

const char* spelling(unaryop op) {
    switch (op) {
    // Signs reuse the binary operators' tokens: OP_POS and OP_ADD both give the spelling of ADD.
    case OP_POS: return written(sysy::TokenKind::ADD);
    case OP_NEG: return written(sysy::TokenKind::SUB);
    case OP_NOT: return written(sysy::TokenKind::NOT);
    }
    return "";
}
