// Process entry of the show.
#include "app/startup.h"

int main() { app_main(); }
