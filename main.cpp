/*
 * Program entry; hands the arguments straight to the application's Main.
 */
#include "app.h"

int main(int argc, char** argv) { return mt::app::Main(argc, argv); }
