# Sourced by the thread-count tests of the programs (tests/*/thread_counts.sh).
#
# compare_thread_counts NAME PROG [COUNTS]: runs PROG, in the current folder,
# once for every line of standard input (the line is its arguments) with
# TARVO_THREADS=1 and then with each of COUNTS (default "2 3 8"; the word
# "default" runs it without TARVO_THREADS, on every core), and prints a FAIL
# line naming NAME wherever the standard output, the standard error or the
# status differs from the run with one thread.  Returns 1 after any FAIL,
# else 0.
compare_thread_counts() {
  name=$1
  prog=$2
  counts=${3:-2 3 8}
  fail=0
  n=0
  while IFS= read -r args; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    TARVO_THREADS=1 "$prog" $args > one.out 2> one.err
    echo $? > one.status
    for threads in $counts; do
      if [ "$threads" = default ]; then
        # shellcheck disable=SC2086
        env -u TARVO_THREADS "$prog" $args > many.out 2> many.err
      else
        # shellcheck disable=SC2086
        TARVO_THREADS=$threads "$prog" $args > many.out 2> many.err
      fi
      echo $? > many.status
      for part in out err status; do
        if ! cmp -s one.$part many.$part; then
          echo "FAIL ($threads threads, $part): $name $args"
          fail=1
        fi
      done
    done
  done
  echo "$n commands compared with 1 and $counts threads"
  return $fail
}

# write_lonely_msh FILE: a tetrahedron in MSH with two nodes (5 and 6) that
# no triangle uses.
write_lonely_msh() {
  printf '$NOD\n6\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 7 7 7\n6 8 8 8\n$ENDNOD\n$ELM\n4\n' > "$1"
  printf '1 2 0 0 3 1 3 2\n2 2 0 0 3 1 2 4\n3 2 0 0 3 1 4 3\n4 2 0 0 3 2 3 4\n$ENDELM\n' >> "$1"
}
