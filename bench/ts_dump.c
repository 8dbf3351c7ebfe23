/* The tree-sitter peer of the benchmark: parses one C file with tree-sitter's
 * C grammar and prints the whole tree as one S-expression on standard output.
 *
 *     ts_dump FILE
 *
 * Built by bench.py against the system's tree-sitter runtime and the
 * grammar's generated parser.c. A tree with an error node fails the run: the
 * benchmark's programs are valid C, so an error means the grammar and the
 * input disagree and the timing would not be of the same job. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <tree_sitter/api.h>

const TSLanguage *tree_sitter_c(void);

static char *read_file(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        return NULL;
    }
    size_t capacity = 1 << 20, used = 0;
    char *text = malloc(capacity);
    for (;;) {
        if (!text) {
            fprintf(stderr, "%s: out of memory\n", path);
            fclose(f);
            return NULL;
        }
        used += fread(text + used, 1, capacity - used, f);
        if (used < capacity)
            break;
        capacity *= 2;
        char *grown = realloc(text, capacity);
        if (!grown)
            free(text);
        text = grown;
    }
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        perror(path);
        free(text);
        return NULL;
    }
    *length = used;
    return text;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    size_t length;
    char *text = read_file(argv[1], &length);
    if (!text)
        return 1;
    if (length > UINT32_MAX) {  // tree-sitter takes a 32-bit length
        fprintf(stderr, "%s: too large for tree-sitter\n", argv[1]);
        return 1;
    }
    TSParser *parser = ts_parser_new();
    const TSLanguage *language = tree_sitter_c();
    if (!ts_parser_set_language(parser, language)) {
        fprintf(stderr, "the C grammar's language version %u is not one this tree-sitter runtime reads (%u to %u)\n",
                ts_language_version(language), TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION,
                TREE_SITTER_LANGUAGE_VERSION);
        return 1;
    }
    TSTree *tree = ts_parser_parse_string(parser, NULL, text, (uint32_t)length);
    if (!tree) {
        fprintf(stderr, "%s: tree-sitter returned no tree\n", argv[1]);
        return 1;
    }
    TSNode root = ts_tree_root_node(tree);
    char *dump = ts_node_string(root);
    int status = 0;
    if (fputs(dump, stdout) == EOF || putchar('\n') == EOF || fflush(stdout) == EOF) {
        perror("standard output");
        status = 1;
    }
    if (ts_node_has_error(root)) {
        fprintf(stderr, "%s: the C grammar found a syntax error\n", argv[1]);
        status = 1;
    }
    free(dump);
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    free(text);
    return status;
}
