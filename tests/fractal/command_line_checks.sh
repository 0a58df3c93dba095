#!/bin/sh
# tarvofractal's command line and bad input, checked by properties where
# the exact bytes are beside the point: missing option values, seeds, the
# forms of -sph, and input that is degenerate, not a number or
# inconsistently linked (no crash, the link messages).
# usage: command_line_checks.sh TARVOFRACTAL
set -u
prog=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-fractal.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
check() {
  if ! eval "$2"; then
    echo "FAIL: $1"
    fail=1
  fi
}
triangles() { grep -c . "$1"; }

printf '0 0 0 2 0 0 0 2 0\n2 2 0 0 2 0 2 0 0\n' > square.raw

# Every option whose values are missing at the end of the command line.
for args in "-d" "-dep" "-b" "-be" "-n" "-ne" "-nb" "-se" "-seed" "-at" "-dt" "-dt 1" "-dt 1 2" "-dt 1 2 3" \
  "-d 2 -b"; do
  "$prog" square.raw $args > out 2> err
  status=$?
  word=$(printf '%s\n' "$args" | awk '{ for (i = NF; i > 0; i--) if ($i ~ /^-[a-z]/) { print $i; exit } }')
  check "$args: status" '[ $status -eq 2 ]'
  check "$args: message" '[ "$(head -n 1 err)" = "Option $word needs a value" ]'
  check "$args: usage" '[ "$(sed -n 2p err)" = "usage:" ] && [ "$(tail -n 1 err)" = "Output is to stdout" ]'
  check "$args: nothing read or written" '! grep -q Prescanning err && [ ! -s out ]'
done

# The same seed gives the same bytes, another seed others.
"$prog" square.raw -d 3 -seed 7 > a 2> /dev/null
"$prog" square.raw -d 3 -se 7 > b 2> /dev/null
"$prog" square.raw -d 3 -seed 8 > c 2> /dev/null
check "same seed" 'cmp -s a b'
check "other seed" '! cmp -s a c'

# Integer values are read as atoi does (low 32 bits): every unsigned 32-bit
# seed is a seed of its own, -1 is 4294967295, and depth 4294967297 is 1.
"$prog" square.raw -d 2 -seed 4235699843 > a 2> /dev/null
"$prog" square.raw -d 2 -seed 4235699844 > b 2> /dev/null
"$prog" square.raw -d 2 -seed 2147483647 > c 2> /dev/null
check "seeds above 2^31 differ" '! cmp -s a b && ! cmp -s a c && ! cmp -s b c'
"$prog" square.raw -d 2 -seed -1 > a 2> /dev/null
"$prog" square.raw -d 2 -seed 4294967295 > b 2> /dev/null
check "seed -1 is 4294967295" 'cmp -s a b'
"$prog" square.raw -d 2 -seed 4294967297 > a 2> /dev/null
"$prog" square.raw -d 2 -seed 1 > b 2> /dev/null
check "seed 2^32 + 1 is 1" 'cmp -s a b'
"$prog" square.raw -d 4294967297 > a 2> err
"$prog" square.raw -d 1 > b 2> /dev/null
check "depth 2^32 + 1 is 1" 'cmp -s a b && [ $(grep -c "^Method 3" err) -eq 1 ]'

# -sph: a radius only from a word that does not begin with "-"; 0 takes the
# sphere from the mesh.
"$prog" square.raw -sph -d 2 -otin > out 2> err
check "-sph -d 2: two levels" '[ $(grep -c "^Method 3" err) -eq 2 ]'
check "-sph -d 2: normals written" '[ $(grep -c "^n" out) -eq 32 ]'
"$prog" square.raw -d 2 -sph > out 2> err
check "-sph last" '[ $? -eq 0 ] && [ $(triangles out) -eq 32 ]'
"$prog" square.raw -sph 0 -otin > out 2> err
check "-sph 0" '[ $? -eq 0 ] && [ $(grep -c "^n" out) -eq 8 ]'
"$prog" square.raw -sph 2.5 -d 2 -otin > out 2> err
check "-sph 2.5: every node at 2.5" \
  'awk "/^t/ { for (i = 2; i <= 10; i += 3) { r = sqrt(\$i^2 + \$(i+1)^2 + \$(i+2)^2); if (r < 2.49999 || r > 2.50001) bad = 1 } } END { exit bad }" out'

# Bad geometry never crashes a scheme: zero-area triangles, a triangle whose
# corners are one node, a coordinate that is not a number.
printf '0 0 0 1 0 0 2 0 0\n0 0 0 0 0 0 0 0 0\n1 0 0 1 1 0 0 1 0\n0 0 0 1 0 0 0 1 0\n' > flat.raw
printf '0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n1 0 0 2 0 0 -nan 1 0\n' > nan.raw
for f in flat nan; do
  for opts in "-d 3" "-d 3 -3" "-d 3 -sph" "-d 3 -3 -sph 1" "-d 3 -ce -gr -at 0.01" "-d 3 -dt 0.1 0 0 0"; do
    "$prog" $f.raw $opts -otin > out 2> err
    check "$f $opts: finishes" '[ $? -eq 0 ] && [ "$(tail -n 1 err)" = "Done." ]'
  done
done

# An edge shared by three triangles: the links the reader makes name a
# triangle on the far side that is processed later, so two searches fail.
printf '1 0 0 0 0 0 0.5 -1 0\n0 0 0 1 0 0 0.5 1 0\n1 0 0 0 0 0 0.5 0 1\n' > fan.raw
"$prog" fan.raw > out 2> err
check "fan: messages" '[ "$(grep Could err)" = "$(printf "Could not find adjacent child 1.\nCould not find adjacent child 2.")" ]'
check "fan: finishes" '[ $? -eq 0 ] && [ $(triangles out) -eq 12 ]'

exit $fail
