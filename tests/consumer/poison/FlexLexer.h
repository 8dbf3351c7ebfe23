// Stands first on the include path of the stage-header consumer in place of
// Flex's own header: a stage that includes only <sysy-frontend/frontend.h>
// and <sysy-frontend/recursive_visitor.h> must build on a machine without
// Flex's development files, so nothing it includes may include this.
#error "FlexLexer.h was included: the stage headers must not need Flex's header"
