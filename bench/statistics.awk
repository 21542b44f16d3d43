# Order statistics for the benchmarks' summaries (list is indexed 1 ... n and gets sorted).
function sort_list(list, n,    i, j, v) {
  for (i = 2; i <= n; i++) { v = list[i]; for (j = i - 1; j >= 1 && list[j] > v; j--) list[j + 1] = list[j]; list[j + 1] = v }
}
function median(list, n) { sort_list(list, n); return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2 }
function minimum(list, n) { sort_list(list, n); return list[1] }
function maximum(list, n) { sort_list(list, n); return list[n] }
