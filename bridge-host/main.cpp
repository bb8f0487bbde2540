// Entry of the native-messaging host that the browser starts for the extension.
int main() { return 0; }
