// PLACEHOLDER entry until the entry is built.
int main() { return 0; }
