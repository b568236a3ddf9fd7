// Program start (being written).
int main() { return 0; }
