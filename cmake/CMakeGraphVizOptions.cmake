# `make graph`: the project's own targets only, without GoogleTest and the system libraries.
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "gtest;gtest_main;gmock;gmock_main")
