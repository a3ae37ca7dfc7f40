// halvec-ide: the windowed host.
#include "ui/qzuide.h"

int main(int argc, char** argv) { return ui::runIde(argc, argv); }
