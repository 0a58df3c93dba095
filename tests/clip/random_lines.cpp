// Random text for the trimmer's readers (random_lines.h).
#include "random_lines.h"

std::string random_lines(std::mt19937_64* rng, size_t bytes) {
  auto pick = [&](size_t n) { return size_t((*rng)() % n); };
  const char* numbers[] = {"0", "-0", "1", "+2.5", "-3e2", ".5", "5.", "1e400", "-1e-400", "inf", "nan", "0x1p3",
                           "1.618034", "123456.789", "1,5", "+", "-", ".", "e5", "12abc", "0.000001"};
  const char* firsts[] = {"t", "n", "default", "0", "#", "normal", "tt", "+1", ",", "9", "-.5", "\x01", "\xff"};
  std::string text;
  while (text.size() < bytes) {
    size_t kind = pick(10);
    std::string line;
    if (kind < 5) {  // a line of tokens, of any count
      if (pick(2)) line += std::string(pick(4), " \t\r\v"[pick(4)]);
      line += firsts[pick(sizeof firsts / sizeof *firsts)];
      for (size_t n = pick(16), i = 0; i < n; i++) {
        line += std::string(1 + pick(3), " \t\r"[pick(3)]);
        line += numbers[pick(sizeof numbers / sizeof *numbers)];
      }
      if (pick(4) == 0) line += std::string(pick(4), ' ');
      if (pick(4) == 0) line.insert(pick(line.size() + 1), 1, '\0');
    } else if (kind < 8) {  // binary garbage, line feeds and NULs included
      for (size_t n = pick(200), i = 0; i < n; i++) line += char((*rng)());
    } else if (kind == 8) {  // a plain triangle line in the format's own shape
      const char* heads[] = {"", "t ", "0 0 9 "};
      line = heads[pick(3)];
      for (int i = 0; i < 9; i++) line += std::to_string(int(pick(2000)) - 1000) + "." + std::to_string(pick(1000)) + " ";
    } else {  // something long: blanks, a token, or a normal line
      size_t n = pick(3) == 0 ? (size_t(1) << 20) + pick(1 << 19) : pick(70000);
      size_t shape = pick(3);
      if (shape == 0) line = std::string(n, ' ') + "1 2 3 4 5 6 7 8 9 10 11 12";
      if (shape == 1) line = "1 2 " + std::string(n, '5') + " 4 5 6 7 8 9 10 11 12";
      if (shape == 2) line = "n" + std::string(n, 'q');
    }
    text += line;
    text += std::string(1 + pick(2), '\n');
  }
  if (pick(2)) text.pop_back();  // sometimes no line feed at the very end
  return text;
}
