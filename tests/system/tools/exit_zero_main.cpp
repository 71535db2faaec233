// A program that does nothing and succeeds: planted under the names of the
// system's archive tools to show that they are never looked up by name.
int main() { return 0; }
