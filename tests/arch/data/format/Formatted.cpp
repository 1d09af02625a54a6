// A file in the project's format: the check passes it.
int Well(int a) { return a + 1; }
