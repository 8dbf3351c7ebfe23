// The SysY grammar. Every action only builds tree values: it creates a node,
// attaches children (wrapping them in shared handles), appends to a list or
// takes over a list node's vector. Nothing here reports or recovers.
%require "3.8"
%skeleton "lalr1.cc"
%defines
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%define parse.error custom
%define parse.trace
%locations
%parse-param {driver& ddriver}
%lex-param {driver& ddriver}
%expect 1

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "syntax_tree.h"

class driver;

namespace parser_support {
// What a failed parse leaves on its stack is released; token values need nothing.
template <class T> void release(T* node) { delete node; }
template <class T> void release(const T&) {}
}
}

%code {
#include <sstream>

#include "driver.h"
#include "grammar_tables.h"

namespace yy {
// The parser pulls tokens from the scanner its driver owns, through the
// driver, which gives them their places in the file as written.
inline parser::symbol_type yylex(driver& ddriver) { return ddriver.next_token(); }
}

namespace {

// Every helper takes the right-hand-side value by reference and clears it:
// the parser releases whatever is still on its stack when it discards a
// symbol, so a value must leave the stack once a node has taken it over.

// A new node of class T covering `where` (see driver::range_of).
template <class T> T* make(const yy::location& where) {
    T* node = new T();
    node->range = driver::range_of(where);
    return node;
}

// A node that has taken one more child now covers `where`.
template <class T> T* grow(T* node, const yy::location& where) {
    node->range = driver::range_of(where);
    return node;
}

// "pass through": the value moves from $1 to $$.
template <class T> T* pass(T*& value) {
    T* moved = value;
    value = nullptr;
    return moved;
}

// A handle owning `node`, its count in the node's own block.
template <class T> std::shared_ptr<T> share(T* node) { return node_memory::share(node); }

// "m <- $k": the parent takes shared ownership of the child (null stays empty).
// The child leaves the stack first: a handle that cannot be made deletes it.
template <class T> void attach(std::shared_ptr<T>& member, T*& child) {
    member = share(pass(child));
}

// "append $k to v": children keep their source order.
template <class T> void append(std::vector<std::shared_ptr<T>>& list, T*& child) {
    list.push_back(share(pass(child)));
}

// "take over v of $k": the emptied list node is not used again, so it goes.
template <class T, class List>
void take_over(std::vector<std::shared_ptr<T>>& into, std::vector<std::shared_ptr<T>>& from, List*& list) {
    into.swap(from);
    delete list;
    list = nullptr;
}

}  // namespace
}

// The tokens in the order of their numbers (VOID is 258, END 295), each
// with its spelling; messages call them by these names.
%token VOID INT FLOAT CONST                  // void int float const
%token IF ELSE WHILE BREAK CONTINUE RETURN   // if else while break continue return
%token <std::string> STRING                  // "...", the quotes kept
%token <std::string> IDENTIFIER              // a name
%token <int> INTCONST                        // 12 017 0x1F
%token <float> FLOATCONST                    // 1.5 1e3 0x1.8p1
%token LE LT GE GT EQU NE                    // <= < >= > == !=
%token ASSIGN ADD SUB MUL DIV MOD            // = + - * / %
%token SEMICOLON COMMA                       // ; ,
%token LB RB BLB BRB MLB MRB                 // ( ) { } [ ]
%token AND OR NOT                            // && || !
%token END                                   // the end of the text

%nterm <CompUnit*> Begin CompUnit
%nterm <DeclDef*> DeclDef
%nterm <ConstDecl*> ConstDecl
%nterm <ConstDefList*> ConstDefList
%nterm <ConstDef*> ConstDef
%nterm <ConstExpList*> ConstExpList
%nterm <ConstInitVal*> ConstInitVal
%nterm <ConstInitValList*> ConstInitValList
%nterm <VarDecl*> VarDecl
%nterm <VarDefList*> VarDefList
%nterm <VarDef*> VarDef
%nterm <InitVal*> InitVal
%nterm <InitValList*> InitValList
%nterm <FuncDef*> FuncDef
%nterm <DefType*> DefType
%nterm <FuncFParams*> FuncFParams
%nterm <FuncFParam*> FuncFParam
%nterm <ParamArrayExpList*> ParamArrayExpList
%nterm <Block*> Block
%nterm <BlockItemList*> BlockItemList
%nterm <BlockItem*> BlockItem
%nterm <Stmt*> Stmt
%nterm <AssignStmt*> AssignStmt
%nterm <SelectStmt*> SelectStmt
%nterm <IterationStmt*> IterationStmt
%nterm <BreakStmt*> BreakStmt
%nterm <ContinueStmt*> ContinueStmt
%nterm <ReturnStmt*> ReturnStmt
%nterm <Exp*> Exp
%nterm <Cond*> Cond
%nterm <LVal*> LVal
%nterm <PrimaryExp*> PrimaryExp
%nterm <Number*> Number
%nterm <UnaryExp*> UnaryExp
%nterm <UnaryOp*> UnaryOp
%nterm <FuncRParams*> FuncRParams
%nterm <MulExp*> MulExp
%nterm <AddExp*> AddExp
%nterm <RelExp*> RelExp
%nterm <EqExp*> EqExp
%nterm <LAndExp*> LAndExp
%nterm <LOrExp*> LOrExp
%nterm <ConstExp*> ConstExp

%destructor { parser_support::release($$); } <*>

%start Begin

%%

// ---- Declarations ----

Begin: CompUnit END  { ddriver.root = pass($1); $$ = nullptr; YYACCEPT; };

CompUnit: CompUnit DeclDef  { append($1->declDefList, $2); $$ = grow(pass($1), @$); }
        | DeclDef           { $$ = make<CompUnit>(@$); append($$->declDefList, $1); };

DeclDef: ConstDecl  { $$ = make<DeclDef>(@$); attach($$->constDecl, $1); }
       | VarDecl    { $$ = make<DeclDef>(@$); attach($$->varDecl, $1); }
       | FuncDef    { $$ = make<DeclDef>(@$); attach($$->funcDef, $1); };

ConstDecl: CONST DefType ConstDefList SEMICOLON  {
               $$ = make<ConstDecl>(@$);
               take_over($$->constDefList, $3->constDefList, $3);
               attach($$->defType, $2);
             };

ConstDefList: ConstDefList COMMA ConstDef  { append($1->constDefList, $3); $$ = pass($1); }
            | ConstDef  {
                $$ = make<ConstDefList>(@$);
                append($$->constDefList, $1);
              };

ConstDef: IDENTIFIER ConstExpList ASSIGN ConstInitVal  {
              $$ = make<ConstDef>(@$);
              $$->identifier = $1;
              take_over($$->constExpList, $2->constExpList, $2);
              attach($$->constInitVal, $4);
            };

ConstExpList: ConstExpList MLB ConstExp MRB  { append($1->constExpList, $3); $$ = pass($1); }
            | %empty                         { $$ = make<ConstExpList>(@$); };

ConstInitVal: ConstExp                    { $$ = make<ConstInitVal>(@$); attach($$->constExp, $1); }
            | BLB ConstInitValList BRB  {
                $$ = make<ConstInitVal>(@$);
                take_over($$->constInitValList, $2->constInitValList, $2);
              }
            | BLB BRB                     { $$ = make<ConstInitVal>(@$); };

ConstInitValList: ConstInitValList COMMA ConstInitVal  { append($1->constInitValList, $3); $$ = pass($1); }
                | ConstInitVal  {
                    $$ = make<ConstInitValList>(@$);
                    append($$->constInitValList, $1);
                  };

VarDecl: DefType VarDefList SEMICOLON  {
             $$ = make<VarDecl>(@$);
             take_over($$->varDefList, $2->varDefList, $2);
             attach($$->defType, $1);
           };

VarDefList: VarDefList COMMA VarDef  { append($1->varDefList, $3); $$ = pass($1); }
          | VarDef                   { $$ = make<VarDefList>(@$); append($$->varDefList, $1); };

VarDef: IDENTIFIER ConstExpList  {
            $$ = make<VarDef>(@$);
            $$->identifier = $1;
            take_over($$->constExpList, $2->constExpList, $2);
          }
      | IDENTIFIER ConstExpList ASSIGN InitVal  {
          $$ = make<VarDef>(@$);
          $$->identifier = $1;
          take_over($$->constExpList, $2->constExpList, $2);
          attach($$->initVal, $4);
        };

InitVal: Exp                  { $$ = make<InitVal>(@$); attach($$->exp, $1); }
       | BLB BRB              { $$ = make<InitVal>(@$); }
       | BLB InitValList BRB  {
           $$ = make<InitVal>(@$);
           take_over($$->initValList, $2->initValList, $2);
         };

InitValList: InitValList COMMA InitVal  { append($1->initValList, $3); $$ = pass($1); }
           | InitVal                    { $$ = make<InitValList>(@$); append($$->initValList, $1); };

FuncDef: DefType IDENTIFIER LB RB Block  {
             $$ = make<FuncDef>(@$);
             attach($$->defType, $1);
             $$->identifier = $2;
             attach($$->block, $5);
           }
       | DefType IDENTIFIER LB FuncFParams RB Block  {
           $$ = make<FuncDef>(@$);
           attach($$->defType, $1);
           $$->identifier = $2;
           attach($$->funcFParams, $4);
           attach($$->block, $6);
         };

DefType: VOID   { $$ = make<DefType>(@$); $$->type = TYPE_VOID; }
       | INT    { $$ = make<DefType>(@$); $$->type = TYPE_INT; }
       | FLOAT  { $$ = make<DefType>(@$); $$->type = TYPE_FLOAT; };

FuncFParams: FuncFParams COMMA FuncFParam  {
                 append($1->funcFParamList, $3);
                 $$ = grow(pass($1), @$);
               }
           | FuncFParam  {
               $$ = make<FuncFParams>(@$);
               append($$->funcFParamList, $1);
             };

FuncFParam: DefType IDENTIFIER MLB MRB ParamArrayExpList  {
                $$ = make<FuncFParam>(@$);
                attach($$->defType, $1);
                $$->identifier = $2;
                $$->isArray = true;
                take_over($$->expList, $5->expList, $5);
              }
          | DefType IDENTIFIER  {
              $$ = make<FuncFParam>(@$);
              $$->isArray = false;
              attach($$->defType, $1);
              $$->identifier = $2;
            };

ParamArrayExpList: ParamArrayExpList MLB Exp MRB  { append($1->expList, $3); $$ = pass($1); }
                 | %empty                         { $$ = make<ParamArrayExpList>(@$); };

// ---- Statements ----

Block: BLB BlockItemList BRB  {
           $$ = make<Block>(@$);
           take_over($$->blockItemList, $2->blockItemList, $2);
         };

BlockItemList: BlockItemList BlockItem  { append($1->blockItemList, $2); $$ = pass($1); }
             | %empty                   { $$ = make<BlockItemList>(@$); };

BlockItem: ConstDecl  { $$ = make<BlockItem>(@$); attach($$->constDecl, $1); }
         | VarDecl    { $$ = make<BlockItem>(@$); attach($$->varDecl, $1); }
         | Stmt       { $$ = make<BlockItem>(@$); attach($$->stmt, $1); };

Stmt: AssignStmt      { $$ = make<Stmt>(@$); attach($$->assignStmt, $1); }
    | Exp SEMICOLON   { $$ = make<Stmt>(@$); attach($$->exp, $1); }
    | SEMICOLON       { $$ = nullptr; }
    | Block           { $$ = make<Stmt>(@$); attach($$->block, $1); }
    | SelectStmt      { $$ = make<Stmt>(@$); attach($$->selectStmt, $1); }
    | IterationStmt   { $$ = make<Stmt>(@$); attach($$->iterationStmt, $1); }
    | BreakStmt       { $$ = make<Stmt>(@$); attach($$->breakStmt, $1); }
    | ContinueStmt    { $$ = make<Stmt>(@$); attach($$->continueStmt, $1); }
    | ReturnStmt      { $$ = make<Stmt>(@$); attach($$->returnStmt, $1); };

AssignStmt: LVal ASSIGN Exp SEMICOLON  {
                $$ = make<AssignStmt>(@$);
                attach($$->lVal, $1);
                attach($$->exp, $3);
              };

SelectStmt: IF LB Cond RB Stmt  {
                $$ = make<SelectStmt>(@$);
                attach($$->cond, $3);
                attach($$->ifStmt, $5);
              }
          | IF LB Cond RB Stmt ELSE Stmt  {
              $$ = make<SelectStmt>(@$);
              attach($$->cond, $3);
              attach($$->ifStmt, $5);
              attach($$->elseStmt, $7);
            };

IterationStmt: WHILE LB Cond RB Stmt  {
                   $$ = make<IterationStmt>(@$);
                   attach($$->cond, $3);
                   attach($$->stmt, $5);
                 };

BreakStmt: BREAK SEMICOLON  { $$ = make<BreakStmt>(@$); };

ContinueStmt: CONTINUE SEMICOLON  { $$ = make<ContinueStmt>(@$); };

ReturnStmt: RETURN SEMICOLON      { $$ = make<ReturnStmt>(@$); }
          | RETURN Exp SEMICOLON  { $$ = make<ReturnStmt>(@$); attach($$->exp, $2); };

// ---- Expressions ----

Exp: AddExp  { $$ = make<Exp>(@$); attach($$->addExp, $1); };

Cond: LOrExp  { $$ = make<Cond>(@$); attach($$->lOrExp, $1); };

LVal: IDENTIFIER ParamArrayExpList  {
          $$ = make<LVal>(@$);
          $$->identifier = $1;
          take_over($$->expList, $2->expList, $2);
        };

PrimaryExp: LB Exp RB  { $$ = make<PrimaryExp>(@$); attach($$->exp, $2); }
          | LVal       { $$ = make<PrimaryExp>(@$); attach($$->lVal, $1); }
          | Number     { $$ = make<PrimaryExp>(@$); attach($$->number, $1); };

Number: INTCONST    { $$ = make<Number>(@$); $$->type = TYPE_INT; $$->intNum = $1; }
      | FLOATCONST  { $$ = make<Number>(@$); $$->type = TYPE_FLOAT; $$->floatNum = $1; };

UnaryExp: PrimaryExp                    { $$ = make<UnaryExp>(@$); attach($$->primaryExp, $1); }
        | IDENTIFIER LB FuncRParams RB  {
            $$ = make<UnaryExp>(@$);
            $$->identifier = $1;
            attach($$->funcRParams, $3);
          }
        | IDENTIFIER LB RB              { $$ = make<UnaryExp>(@$); $$->identifier = $1; }
        | UnaryOp UnaryExp  {
            $$ = make<UnaryExp>(@$);
            attach($$->unaryOp, $1);
            attach($$->unaryExp, $2);
          }
        | STRING                        { $$ = make<UnaryExp>(@$); $$->stringConst = $1; };

UnaryOp: ADD  { $$ = make<UnaryOp>(@$); $$->op = OP_POS; }
       | SUB  { $$ = make<UnaryOp>(@$); $$->op = OP_NEG; }
       | NOT  { $$ = make<UnaryOp>(@$); $$->op = OP_NOT; };

FuncRParams: FuncRParams COMMA Exp  { append($1->expList, $3); $$ = grow(pass($1), @$); }
           | Exp                    { $$ = make<FuncRParams>(@$); append($$->expList, $1); };

MulExp: UnaryExp             { $$ = make<MulExp>(@$); attach($$->unaryExp, $1); }
      | MulExp MUL UnaryExp  {
          $$ = make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_MUL;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | MulExp DIV UnaryExp  {
          $$ = make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_DIV;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | MulExp MOD UnaryExp  {
          $$ = make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_MOD;
          $$->opOffset = ddriver.range_of(@2).begin;
        };

AddExp: MulExp             { $$ = make<AddExp>(@$); attach($$->mulExp, $1); }
      | AddExp ADD MulExp  {
          $$ = make<AddExp>(@$);
          attach($$->addExp, $1);
          attach($$->mulExp, $3);
          $$->op = OP_ADD;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | AddExp SUB MulExp  {
          $$ = make<AddExp>(@$);
          attach($$->addExp, $1);
          attach($$->mulExp, $3);
          $$->op = OP_SUB;
          $$->opOffset = ddriver.range_of(@2).begin;
        };

RelExp: AddExp            { $$ = make<RelExp>(@$); attach($$->addExp, $1); }
      | RelExp LT AddExp  {
          $$ = make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_LT;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | RelExp GT AddExp  {
          $$ = make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_GT;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | RelExp LE AddExp  {
          $$ = make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_LE;
          $$->opOffset = ddriver.range_of(@2).begin;
        }
      | RelExp GE AddExp  {
          $$ = make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_GE;
          $$->opOffset = ddriver.range_of(@2).begin;
        };

EqExp: RelExp            { $$ = make<EqExp>(@$); attach($$->relExp, $1); }
     | EqExp EQU RelExp  {
         $$ = make<EqExp>(@$);
         attach($$->eqExp, $1);
         attach($$->relExp, $3);
         $$->op = OP_EQU;
         $$->opOffset = ddriver.range_of(@2).begin;
       }
     | EqExp NE RelExp  {
         $$ = make<EqExp>(@$);
         attach($$->eqExp, $1);
         attach($$->relExp, $3);
         $$->op = OP_NE;
         $$->opOffset = ddriver.range_of(@2).begin;
       };

LAndExp: EqExp              { $$ = make<LAndExp>(@$); attach($$->eqExp, $1); }
       | LAndExp AND EqExp  {
           $$ = make<LAndExp>(@$);
           attach($$->lAndExp, $1);
           attach($$->eqExp, $3);
           $$->opOffset = ddriver.range_of(@2).begin;
         };

LOrExp: LAndExp             { $$ = make<LOrExp>(@$); attach($$->lAndExp, $1); }
      | LOrExp OR LAndExp  {
          $$ = make<LOrExp>(@$);
          attach($$->lOrExp, $1);
          attach($$->lAndExp, $3);
          $$->opOffset = ddriver.range_of(@2).begin;
        };

ConstExp: AddExp  { $$ = make<ConstExp>(@$); attach($$->addExp, $1); };

%%

void yy::parser::error(const location_type& l, const std::string& m) {
    ddriver.error(l, m);
}

// The established message is Bison's verbose one, which lists the expected
// tokens only when there are at most four, at the scanner's running
// location; the driver also gets every expected token and the place.
void yy::parser::report_syntax_error(const context& ctx) const {
    symbol_kind_type expected[symbol_kind::YYNTOKENS];
    int count = ctx.expected_tokens(expected, symbol_kind::YYNTOKENS);
    std::string message = "syntax error";
    std::string unexpected;
    std::vector<std::string> names;
    if (!ctx.lookahead().empty()) {
        unexpected = symbol_name(ctx.token());
        message += ", unexpected " + unexpected;
        for (int i = 0; i < count; ++i) names.push_back(symbol_name(expected[i]));
        if (count <= 4) {
            for (int i = 0; i < count; ++i) message += (i == 0 ? ", expecting " : " or ") + names[i];
        }
    }
    // The tables as recovery simulates them (grammar_tables.h), read once: only a
    // member of the parser may read them.
    static const recovery::Tables tables = [] {
        recovery::Tables t;
        auto copy = [](auto& to, const auto& from) { to.assign(std::begin(from), std::end(from)); };
        copy(t.pact, yypact_);
        copy(t.defact, yydefact_);
        copy(t.pgoto, yypgoto_);
        copy(t.defgoto, yydefgoto_);
        copy(t.table, yytable_);
        copy(t.check, yycheck_);
        copy(t.r1, yyr1_);
        copy(t.r2, yyr2_);
        copy(t.stos, yystos_);
        t.pact_ninf = yypact_ninf_;
        t.table_ninf = yytable_ninf_;
        t.last = yylast_;
        t.ntokens = YYNTOKENS;
        using k = symbol_kind;
        t.kind = {k::S_YYerror, k::S_END, k::S_IDENTIFIER, k::S_INTCONST, k::S_FLOATCONST, k::S_STRING,
                  k::S_SEMICOLON, k::S_COMMA, k::S_LB, k::S_RB, k::S_BLB, k::S_BRB, k::S_MLB, k::S_MRB,
                  k::S_ADD, k::S_SUB, k::S_MUL, k::S_DIV, k::S_MOD, k::S_ASSIGN, k::S_AND, k::S_OR, k::S_NOT,
                  k::S_LT, k::S_GT, k::S_LE, k::S_GE, k::S_EQU, k::S_NE, k::S_INT, k::S_FLOAT, k::S_VOID,
                  k::S_CONST, k::S_IF, k::S_WHILE, k::S_RETURN};
        t.statement = k::S_Stmt;
        for (int i = 0; i < YYNTOKENS; ++i) t.names.push_back(symbol_name(static_cast<symbol_kind_type>(i)));
        return t;
    }();
    ddriver.parser_tables = &tables;
    std::ostringstream established;
    established << ddriver.scanner_location() << ": " << message;
    ddriver.syntax_error(ctx.location(), established.str(), unexpected, std::move(names));
}
