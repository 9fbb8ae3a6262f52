# Reads vexa_bench's tabular output and says how many layers keep each bar that the engine on four
# threads is held to, by the medians and by the means of their turns alike. `phase` is quiet or
# loaded: on a quiet machine four threads are to take at most 0.8 of OpenCV's time on four and no
# more than one thread of the engine; with every core busy, at most 1.5 times one thread.
/^Benchmark/ { for (i = 1; i <= NF; ++i) column[$i] = i + 2; next }  # Time and CPU take two fields
/threads:[2-9]/ {
  name = $1; sub(/\/threads.*/, "", name)
  layers++
  if (phase == "quiet") {
    keep("four threads <= 0.8 x OpenCV at four, median", $column["ratio"], 0.8)
    keep("four threads <= 0.8 x OpenCV at four, mean", $column["ratio_mean"], 0.8)
    keep("four threads <= one thread, median", $column["to_one"], 1.0)
    keep("four threads <= one thread, mean", $column["to_one_mean"], 1.0)
  } else {
    keep("four threads <= 1.5 x one thread, median", $column["to_one"], 1.5)
    keep("four threads <= 1.5 x one thread, mean", $column["to_one_mean"], 1.5)
  }
  if ("slow" in column) {
    slow += $column["slow"]
    one_thread_slow += $column["one_thread_slow"]
    turns += $column["Iterations"]
  }
}
function keep(bar, value, limit) {
  if (!(bar in held)) { order[++bars] = bar; held[bar] = 0; worst[bar] = -1 }
  if (value <= limit) held[bar]++
  if (value > worst[bar]) { worst[bar] = value; worst_at[bar] = name }
}
END {
  print "== bars, " phase
  for (b = 1; b <= bars; ++b) {
    bar = order[b]
    printf "%s: %d of %d layers, worst %.2f (%s)\n", bar, held[bar], layers, worst[bar], worst_at[bar]
  }
  if (turns > 0) {
    printf "turns over twice the median of one thread, of %d: four threads %d, one thread %d\n",
           turns, slow, one_thread_slow
  }
}
