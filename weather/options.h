// tarvoweather's command line: the input name and what the options set.
#ifndef TARVO_WEATHER_OPTIONS_H
#define TARVO_WEATHER_OPTIONS_H

struct weather_options {
  const char* infile = nullptr;
  int erode = 0;
  double rate = 0.0;
  int steps = 1;
  char key[5] = "raw";
};

// Reads the command line.  Without an input name, for help and on a usage
// error it prints the usage block and ends the run.
weather_options scan_options(int argc, char** argv);

#endif
