// Random text for the trimmer's readers: lines of tokens of every kind,
// binary garbage, plain triangle lines of each format, and long lines.
#ifndef TARVO_RANDOM_LINES_H
#define TARVO_RANDOM_LINES_H

#include <random>
#include <string>

// At least `bytes` of lines drawn from rng; some end without a line feed.
std::string random_lines(std::mt19937_64* rng, size_t bytes);

#endif
