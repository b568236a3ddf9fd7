/* The C interface from a C program: the header is plain C, and a handle on
   the demonstration controller connects, moves, reads its position and is
   freed. Exit status 0 when all of it worked. */
#include <stdio.h>

#include "capi/ortax.h"

static int check(int32_t result, const char* what) {
  if (result != ORTAX_OK) {
    char text[256];
    ortax_result_text(result, text, sizeof text);
    fprintf(stderr, "%s: %d %s\n", what, (int)result, text);
    return 1;
  }
  return 0;
}

int main(void) {
  ortax_controller* c = NULL;
  double by[4] = {2.5, 0.0, 0.0, 0.0};
  double pos[4] = {0.0, 0.0, 0.0, 0.0};
  int failed = 0;
  if (check(ortax_create(&c), "create")) return 1;
  failed |= check(ortax_connect_demo(c), "connect");
  failed |= check(ortax_move_rel(c, by, ORTAX_AXIS_X, 1), "move");
  failed |= check(ortax_get_pos(c, pos), "pos");
  if (!failed && pos[0] != 2.5) {
    fprintf(stderr, "X is at %g, not 2.5\n", pos[0]);
    failed = 1;
  }
  failed |= check(ortax_free(c), "free");
  if (ortax_get_pos(c, pos) != ORTAX_ERR_BAD_HANDLE) {
    fprintf(stderr, "a freed handle was still taken\n");
    failed = 1;
  }
  if (!failed) printf("X at %g with libortax %s\n", pos[0], ortax_library_version());
  return failed;
}
