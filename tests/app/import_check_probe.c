/* A program that imports zlib1.dll, for the test of the import check. */
#include <stdio.h>
#include <zlib.h>

int main(void) {
  puts(zlibVersion());
  return 0;
}
