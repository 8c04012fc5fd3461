// Process entry of the show.
#include "app/command_line.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  app_command_line(argc, argv);
  app_main();
}
