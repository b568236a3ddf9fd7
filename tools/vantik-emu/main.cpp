#include <cstdio>
int main() {
  std::puts("vantik-emu: not built yet");
  return 0;
}
