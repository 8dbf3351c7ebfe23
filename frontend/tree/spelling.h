// How the values of the tree's enumerations are written in SysY.
#ifndef SYSY_SPELLING_H
#define SYSY_SPELLING_H

#include "syntax_tree.h"

const char* spelling(type_specifier type);  // "int", "float", "void"
const char* spelling(relop op);             // "<=", "<", ">=", ">", "==", "!="
const char* spelling(addop op);             // "+", "-"
const char* spelling(mulop op);             // "*", "/", "%"
const char* spelling(unaryop op);           // "+", "-", "!"

#endif
