// Program entry of the app.
#include "app/shell/program_entry.h"

int main(int argc, char** argv) { return ls::runLarkspan(argc, argv); }
