#!/usr/bin/env bash
# Writes door/startup-order.txt: the functions and the variables one whole session on
# the sample BBS touches (start-up, first screen, listing, farewell), as valgrind's
# lackey sees them. The static programs are linked with that list as lld's symbol
# ordering, so that what a session touches lies together on a few pages instead of a
# page fault in every 64 KiB of code and in every page of data it is spread over.
# Run it after a change that moves much of a session's code; a name the list misses
# only costs a page, and a name that no longer exists is passed over.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDAVEL_BENCH=ON \
  -DPARDAVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target door_bench >/dev/null
door="$PWD/$build/door/pardavel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/door_bench" session "$(command -v valgrind)" -q --tool=lackey --trace-mem=yes \
  --log-file="$work/trace"
nm -S "$door" >"$work/symbols"
entry=$(readelf -h "$door" | awk '/Entry point address/ {print $4}')
out=door/startup-order.txt
{
  echo "# What one whole session on the sample BBS touches, laid out together in the"
  echo "# static programs (lld's symbol ordering): the functions, then the variables and"
  echo "# constants from the smallest; written by tools/startup-order.sh."
  # Each address the trace names is put down to the symbol that holds it; the first
  # instruction is the entry point, which gives where the program was loaded.
  perl -e '
    my ($symbols, $trace, $entry) = @ARGV;
    my (@code, @data);
    open(my $s, "<", $symbols) or die;
    while (<$s>) {
      my ($a, $n, $t, $name) = split;
      next unless defined $name && $name ne "";
      my $sym = [hex($a), hex($n), $name];
      if ($t =~ /^[tTwW]$/) { push @code, $sym } elsif ($t =~ /^[bBdDrR]$/) { push @data, $sym }
    }
    @code = sort { $a->[0] <=> $b->[0] } @code;
    @data = sort { $a->[0] <=> $b->[0] } @data;
    sub holder {
      my ($list, $addr) = @_;
      my ($lo, $hi) = (0, $#$list);
      while ($lo < $hi) {
        my $mid = int(($lo + $hi + 1) / 2);
        if ($list->[$mid][0] <= $addr) { $lo = $mid } else { $hi = $mid - 1 }
      }
      my $sym = $list->[$lo];
      return $sym->[0] <= $addr && $addr < $sym->[0] + $sym->[1] ? $sym : undef;
    }
    my ($base, %seen_code, %seen_data, %size);
    open(my $t, "<", $trace) or die;
    while (<$t>) {
      next unless /^(I| [LSM]) +([0-9a-f]+),/;
      my ($kind, $addr) = ($1, hex($2));
      $base = $addr - hex($ARGV[2]) if !defined $base && $kind eq "I";
      next unless defined $base;
      $addr -= $base;
      my $sym = holder($kind eq "I" ? \@code : \@data, $addr) or next;
      if ($kind eq "I") { $seen_code{$sym->[2]} = 1 } else { $seen_data{$sym->[2]} = $sym->[1] }
    }
    # valgrind offers no AVX-512, so the C library picks other string functions under
    # it than on a machine that has it (and memset is one valgrind replaces): those are laid
    # out beside the ones seen.
    my %stems = map { /^(__[a-z0-9]+)_(?:avx|sse|ssse)/ ? ($1 => 1) : () } keys %seen_code;
    $stems{"__memset"} = 1;
    for my $sym (@code) {
      $seen_code{$sym->[2]} = 1 if $sym->[2] =~ /^(__[a-z0-9]+)_(?:evex|avx512)/ && $stems{$1};
    }
    # valgrind hands the program no vDSO either, so the set-up of one by the C library
    # (an object of its own, its symbols looked up under the lock of the loader) runs
    # only on the machine: laid out with the rest, as it runs in every session there.
    $seen_code{$_} = 1 for qw(_dl_new_object _dl_add_to_namespace_list _dl_setup_hash
                              _dl_lookup_symbol_x _dl_name_match_p ___pthread_mutex_lock
                              ___pthread_mutex_unlock);
    print "$_\n" for sort keys %seen_code;
    print "$_\n" for sort { $seen_data{$a} <=> $seen_data{$b} || $a cmp $b } keys %seen_data;
  ' "$work/symbols" "$work/trace" "$entry"
} >"$out"
echo "wrote $out ($(grep -vc '^#' "$out") names)"
