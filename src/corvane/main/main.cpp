#include "corvane/CommandLineOptions.h"

int main(int argc, char** argv) {
  Orvex::GetOptions(argc, argv);
  return 0;
}
