// Filled in with the capture helper.
int main() { return 1; }
