#include "spelling.h"

const char* spelling(type_specifier type) {
    switch (type) {
    case TYPE_INT: return "int";
    case TYPE_FLOAT: return "float";
    case TYPE_VOID: return "void";
    }
    return "";
}

const char* spelling(relop op) {
    switch (op) {
    case OP_LE: return "<=";
    case OP_LT: return "<";
    case OP_GE: return ">=";
    case OP_GT: return ">";
    case OP_EQU: return "==";
    case OP_NE: return "!=";
    }
    return "";
}

const char* spelling(addop op) { return op == OP_ADD ? "+" : op == OP_SUB ? "-" : ""; }

const char* spelling(mulop op) {
    switch (op) {
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_MOD: return "%";
    }
    return "";
}

const char* spelling(unaryop op) {
    switch (op) {
    case OP_POS: return "+";
    case OP_NEG: return "-";
    case OP_NOT: return "!";
    }
    return "";
}
