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
#include "recovery.h"

namespace yy {
// The parser pulls tokens from the scanner its driver owns, through the
// driver, which gives them their places in the file as written.
inline parser::symbol_type yylex(driver& ddriver) { return ddriver.next_token(); }
}

namespace {

// Every helper takes the right-hand-side value by reference and clears it:
// the parser releases whatever is still on its stack when it discards a
// symbol, so a value must leave the stack once a node has taken it over.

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

CompUnit: CompUnit DeclDef  { append($1->declDefList, $2); $$ = ddriver.grow(pass($1), @$); }
        | DeclDef           { $$ = ddriver.make<CompUnit>(@$); append($$->declDefList, $1); };

DeclDef: ConstDecl  { $$ = ddriver.make<DeclDef>(@$); attach($$->constDecl, $1); }
       | VarDecl    { $$ = ddriver.make<DeclDef>(@$); attach($$->varDecl, $1); }
       | FuncDef    { $$ = ddriver.make<DeclDef>(@$); attach($$->funcDef, $1); };

ConstDecl: CONST DefType ConstDefList SEMICOLON  {
               $$ = ddriver.make<ConstDecl>(@$);
               take_over($$->constDefList, $3->constDefList, $3);
               attach($$->defType, $2);
             };

ConstDefList: ConstDefList COMMA ConstDef  { append($1->constDefList, $3); $$ = pass($1); }
            | ConstDef  {
                $$ = ddriver.make<ConstDefList>(@$);
                append($$->constDefList, $1);
              };

ConstDef: IDENTIFIER ConstExpList ASSIGN ConstInitVal  {
              $$ = ddriver.make<ConstDef>(@$);
              $$->identifier = $1;
              take_over($$->constExpList, $2->constExpList, $2);
              attach($$->constInitVal, $4);
            };

ConstExpList: ConstExpList MLB ConstExp MRB  { append($1->constExpList, $3); $$ = pass($1); }
            | %empty                         { $$ = ddriver.make<ConstExpList>(@$); };

ConstInitVal: ConstExp                    { $$ = ddriver.make<ConstInitVal>(@$); attach($$->constExp, $1); }
            | BLB ConstInitValList BRB  {
                $$ = ddriver.make<ConstInitVal>(@$);
                take_over($$->constInitValList, $2->constInitValList, $2);
              }
            | BLB BRB                     { $$ = ddriver.make<ConstInitVal>(@$); };

ConstInitValList: ConstInitValList COMMA ConstInitVal  { append($1->constInitValList, $3); $$ = pass($1); }
                | ConstInitVal  {
                    $$ = ddriver.make<ConstInitValList>(@$);
                    append($$->constInitValList, $1);
                  };

VarDecl: DefType VarDefList SEMICOLON  {
             $$ = ddriver.make<VarDecl>(@$);
             take_over($$->varDefList, $2->varDefList, $2);
             attach($$->defType, $1);
           };

VarDefList: VarDefList COMMA VarDef  { append($1->varDefList, $3); $$ = pass($1); }
          | VarDef                   { $$ = ddriver.make<VarDefList>(@$); append($$->varDefList, $1); };

VarDef: IDENTIFIER ConstExpList  {
            $$ = ddriver.make<VarDef>(@$);
            $$->identifier = $1;
            take_over($$->constExpList, $2->constExpList, $2);
          }
      | IDENTIFIER ConstExpList ASSIGN InitVal  {
          $$ = ddriver.make<VarDef>(@$);
          $$->identifier = $1;
          take_over($$->constExpList, $2->constExpList, $2);
          attach($$->initVal, $4);
        };

InitVal: Exp                  { $$ = ddriver.make<InitVal>(@$); attach($$->exp, $1); }
       | BLB BRB              { $$ = ddriver.make<InitVal>(@$); }
       | BLB InitValList BRB  {
           $$ = ddriver.make<InitVal>(@$);
           take_over($$->initValList, $2->initValList, $2);
         };

InitValList: InitValList COMMA InitVal  { append($1->initValList, $3); $$ = pass($1); }
           | InitVal                    { $$ = ddriver.make<InitValList>(@$); append($$->initValList, $1); };

FuncDef: DefType IDENTIFIER LB RB Block  {
             $$ = ddriver.make<FuncDef>(@$);
             attach($$->defType, $1);
             $$->identifier = $2;
             attach($$->block, $5);
           }
       | DefType IDENTIFIER LB FuncFParams RB Block  {
           $$ = ddriver.make<FuncDef>(@$);
           attach($$->defType, $1);
           $$->identifier = $2;
           attach($$->funcFParams, $4);
           attach($$->block, $6);
         };

DefType: VOID   { $$ = ddriver.make<DefType>(@$); $$->type = TYPE_VOID; }
       | INT    { $$ = ddriver.make<DefType>(@$); $$->type = TYPE_INT; }
       | FLOAT  { $$ = ddriver.make<DefType>(@$); $$->type = TYPE_FLOAT; };

FuncFParams: FuncFParams COMMA FuncFParam  {
                 append($1->funcFParamList, $3);
                 $$ = ddriver.grow(pass($1), @$);
               }
           | FuncFParam  {
               $$ = ddriver.make<FuncFParams>(@$);
               append($$->funcFParamList, $1);
             };

FuncFParam: DefType IDENTIFIER MLB MRB ParamArrayExpList  {
                $$ = ddriver.make<FuncFParam>(@$);
                attach($$->defType, $1);
                $$->identifier = $2;
                $$->isArray = true;
                take_over($$->expList, $5->expList, $5);
              }
          | DefType IDENTIFIER  {
              $$ = ddriver.make<FuncFParam>(@$);
              $$->isArray = false;
              attach($$->defType, $1);
              $$->identifier = $2;
            };

ParamArrayExpList: ParamArrayExpList MLB Exp MRB  { append($1->expList, $3); $$ = pass($1); }
                 | %empty                         { $$ = ddriver.make<ParamArrayExpList>(@$); };

// ---- Statements ----

Block: BLB BlockItemList BRB  {
           $$ = ddriver.make<Block>(@$);
           take_over($$->blockItemList, $2->blockItemList, $2);
         };

BlockItemList: BlockItemList BlockItem  { append($1->blockItemList, $2); $$ = pass($1); }
             | %empty                   { $$ = ddriver.make<BlockItemList>(@$); };

BlockItem: ConstDecl  { $$ = ddriver.make<BlockItem>(@$); attach($$->constDecl, $1); }
         | VarDecl    { $$ = ddriver.make<BlockItem>(@$); attach($$->varDecl, $1); }
         | Stmt       { $$ = ddriver.make<BlockItem>(@$); attach($$->stmt, $1); };

Stmt: AssignStmt      { $$ = ddriver.make<Stmt>(@$); attach($$->assignStmt, $1); }
    | Exp SEMICOLON   { $$ = ddriver.make<Stmt>(@$); attach($$->exp, $1); }
    | SEMICOLON       { $$ = nullptr; }
    | Block           { $$ = ddriver.make<Stmt>(@$); attach($$->block, $1); }
    | SelectStmt      { $$ = ddriver.make<Stmt>(@$); attach($$->selectStmt, $1); }
    | IterationStmt   { $$ = ddriver.make<Stmt>(@$); attach($$->iterationStmt, $1); }
    | BreakStmt       { $$ = ddriver.make<Stmt>(@$); attach($$->breakStmt, $1); }
    | ContinueStmt    { $$ = ddriver.make<Stmt>(@$); attach($$->continueStmt, $1); }
    | ReturnStmt      { $$ = ddriver.make<Stmt>(@$); attach($$->returnStmt, $1); };

AssignStmt: LVal ASSIGN Exp SEMICOLON  {
                $$ = ddriver.make<AssignStmt>(@$);
                attach($$->lVal, $1);
                attach($$->exp, $3);
              };

SelectStmt: IF LB Cond RB Stmt  {
                $$ = ddriver.make<SelectStmt>(@$);
                attach($$->cond, $3);
                attach($$->ifStmt, $5);
              }
          | IF LB Cond RB Stmt ELSE Stmt  {
              $$ = ddriver.make<SelectStmt>(@$);
              attach($$->cond, $3);
              attach($$->ifStmt, $5);
              attach($$->elseStmt, $7);
            };

IterationStmt: WHILE LB Cond RB Stmt  {
                   $$ = ddriver.make<IterationStmt>(@$);
                   attach($$->cond, $3);
                   attach($$->stmt, $5);
                 };

BreakStmt: BREAK SEMICOLON  { $$ = ddriver.make<BreakStmt>(@$); };

ContinueStmt: CONTINUE SEMICOLON  { $$ = ddriver.make<ContinueStmt>(@$); };

ReturnStmt: RETURN SEMICOLON      { $$ = ddriver.make<ReturnStmt>(@$); }
          | RETURN Exp SEMICOLON  { $$ = ddriver.make<ReturnStmt>(@$); attach($$->exp, $2); };

// ---- Expressions ----

Exp: AddExp  { $$ = ddriver.make<Exp>(@$); attach($$->addExp, $1); };

Cond: LOrExp  { $$ = ddriver.make<Cond>(@$); attach($$->lOrExp, $1); };

LVal: IDENTIFIER ParamArrayExpList  {
          $$ = ddriver.make<LVal>(@$);
          $$->identifier = $1;
          take_over($$->expList, $2->expList, $2);
        };

PrimaryExp: LB Exp RB  { $$ = ddriver.make<PrimaryExp>(@$); attach($$->exp, $2); }
          | LVal       { $$ = ddriver.make<PrimaryExp>(@$); attach($$->lVal, $1); }
          | Number     { $$ = ddriver.make<PrimaryExp>(@$); attach($$->number, $1); };

Number: INTCONST    { $$ = ddriver.make<Number>(@$); $$->type = TYPE_INT; $$->intNum = $1; }
      | FLOATCONST  { $$ = ddriver.make<Number>(@$); $$->type = TYPE_FLOAT; $$->floatNum = $1; };

UnaryExp: PrimaryExp                    { $$ = ddriver.make<UnaryExp>(@$); attach($$->primaryExp, $1); }
        | IDENTIFIER LB FuncRParams RB  {
            $$ = ddriver.make<UnaryExp>(@$);
            $$->identifier = $1;
            attach($$->funcRParams, $3);
          }
        | IDENTIFIER LB RB              { $$ = ddriver.make<UnaryExp>(@$); $$->identifier = $1; }
        | UnaryOp UnaryExp  {
            $$ = ddriver.make<UnaryExp>(@$);
            attach($$->unaryOp, $1);
            attach($$->unaryExp, $2);
          }
        | STRING                        { $$ = ddriver.make<UnaryExp>(@$); $$->stringConst = $1; };

UnaryOp: ADD  { $$ = ddriver.make<UnaryOp>(@$); $$->op = OP_POS; }
       | SUB  { $$ = ddriver.make<UnaryOp>(@$); $$->op = OP_NEG; }
       | NOT  { $$ = ddriver.make<UnaryOp>(@$); $$->op = OP_NOT; };

FuncRParams: FuncRParams COMMA Exp  { append($1->expList, $3); $$ = ddriver.grow(pass($1), @$); }
           | Exp                    { $$ = ddriver.make<FuncRParams>(@$); append($$->expList, $1); };

MulExp: UnaryExp             { $$ = ddriver.make<MulExp>(@$); attach($$->unaryExp, $1); }
      | MulExp MUL UnaryExp  {
          $$ = ddriver.make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_MUL;
        }
      | MulExp DIV UnaryExp  {
          $$ = ddriver.make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_DIV;
        }
      | MulExp MOD UnaryExp  {
          $$ = ddriver.make<MulExp>(@$);
          attach($$->mulExp, $1);
          attach($$->unaryExp, $3);
          $$->op = OP_MOD;
        };

AddExp: MulExp             { $$ = ddriver.make<AddExp>(@$); attach($$->mulExp, $1); }
      | AddExp ADD MulExp  {
          $$ = ddriver.make<AddExp>(@$);
          attach($$->addExp, $1);
          attach($$->mulExp, $3);
          $$->op = OP_ADD;
        }
      | AddExp SUB MulExp  {
          $$ = ddriver.make<AddExp>(@$);
          attach($$->addExp, $1);
          attach($$->mulExp, $3);
          $$->op = OP_SUB;
        };

RelExp: AddExp            { $$ = ddriver.make<RelExp>(@$); attach($$->addExp, $1); }
      | RelExp LT AddExp  {
          $$ = ddriver.make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_LT;
        }
      | RelExp GT AddExp  {
          $$ = ddriver.make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_GT;
        }
      | RelExp LE AddExp  {
          $$ = ddriver.make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_LE;
        }
      | RelExp GE AddExp  {
          $$ = ddriver.make<RelExp>(@$);
          attach($$->relExp, $1);
          attach($$->addExp, $3);
          $$->op = OP_GE;
        };

EqExp: RelExp            { $$ = ddriver.make<EqExp>(@$); attach($$->relExp, $1); }
     | EqExp EQU RelExp  {
         $$ = ddriver.make<EqExp>(@$);
         attach($$->eqExp, $1);
         attach($$->relExp, $3);
         $$->op = OP_EQU;
       }
     | EqExp NE RelExp  {
         $$ = ddriver.make<EqExp>(@$);
         attach($$->eqExp, $1);
         attach($$->relExp, $3);
         $$->op = OP_NE;
       };

LAndExp: EqExp              { $$ = ddriver.make<LAndExp>(@$); attach($$->eqExp, $1); }
       | LAndExp AND EqExp  {
           $$ = ddriver.make<LAndExp>(@$);
           attach($$->lAndExp, $1);
           attach($$->eqExp, $3);
         };

LOrExp: LAndExp             { $$ = ddriver.make<LOrExp>(@$); attach($$->lAndExp, $1); }
      | LOrExp OR LAndExp  {
          $$ = ddriver.make<LOrExp>(@$);
          attach($$->lOrExp, $1);
          attach($$->lAndExp, $3);
        };

ConstExp: AddExp  { $$ = ddriver.make<ConstExp>(@$); attach($$->addExp, $1); };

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
    // The tables as recovery simulates them (recovery.h), read once: only a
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
                  k::S_CONST};
        for (int i = 0; i < YYNTOKENS; ++i) t.names.push_back(symbol_name(static_cast<symbol_kind_type>(i)));
        return t;
    }();
    ddriver.parser_tables = &tables;
    std::ostringstream established;
    established << ddriver.lexer.loc << ": " << message;
    ddriver.syntax_error(ctx.location(), established.str(), unexpected, std::move(names));
}
