// The Quillon executable: converts every .msg file that the arguments name into an .eml beside it
// (see app/Program.h and app/README.md).
#include "app/Program.h"

int main(int argc, char** argv) { Quillon::Program::Main(Quillon::Program::Arguments(argc, argv)); }
