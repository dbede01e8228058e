// The web page's script, its last part, in the function the first part opened
// (WebPageScript.cpp): the search box. The names are searched folded, as one string: letter case,
// compatibility forms, accents and other combining marks make no difference.
//
// Only ASCII here: the few signs the page shows are \u escapes.

#include "WebPageAssets.h"

namespace ravelmark {

namespace {

// Query and names go through the same folding, without which they would not meet. nodeAt finds the
// last start not past a position: with starts 0, 2, 5, position 4 is node 1. Its middle is rounded
// up, since with low 0 and high 1 a middle of 0 would never move low. After a hit the search goes
// on at the next node's start, so a name holding the query twice counts once. The final start lies
// past the text's end and stops the loop, also at once when there is only a root or no node.
constexpr std::string_view kScript = R"script(
// --- The search ---
// A text as the search compares it: case folded (upper, then lower: "\u00df" is "ss", "\u0130"
// "i" and a combining dot), then compatibility forms and composed characters taken apart (NFKD:
// "\ufb00" is "ff", "\u00e9" is "e" and a combining acute) and every combining mark dropped
// (accents, that dot). A line break stays one, so the names keep one a line.
function folded(text) {
  return text.toUpperCase().toLowerCase().normalize('NFKD').replace(/\p{M}/gu, '');
}
// The names folded, one a line in one string: a search is a run of indexOf over it.
let lowerNames = null;
let lowerStarts = null;  // where node i's name starts in `lowerNames`
function buildIndex() {
  if (lowerNames !== null) return;
  lowerNames = folded(names);
  // Folding lengthens some names and shortens others: where each starts is found anew.
  lowerStarts = lowerNames === names ? nameStarts : lineStarts(lowerNames);
}
function nodeAt(position) {
  let low = 0;
  let high = n - 1;
  while (low < high) {
    const middle = (low + high + 1) >>> 1;
    if (lowerStarts[middle] <= position) low = middle; else high = middle - 1;
  }
  return low;
}
// Node i's path below the root, each name shown on its own (nameCell), "/" between them.
function pathCell(i) {
  const parts = [];
  for (let j = i; j > 0; j = parent[j]) parts.push(nameOf(j));
  const path = cell('path', '');
  parts.reverse().forEach(function (part, k) {
    if (k > 0) path.append('/');
    path.appendChild(nameCell('', part));
  });
  return path;
}

const input = document.getElementById('rm-search');
const countLine = document.getElementById('rm-count');
const results = document.getElementById('rm-results');

function search() {
  const query = folded(input.value);
  results.textContent = '';
  if (query === '') {
    countLine.textContent = '';
    return;
  }
  buildIndex();
  const shown = [];
  let count = 0;
  // The root's own name is not searched: the results are the items below it.
  for (let from = lowerStarts[Math.min(1, n)]; from <= lowerNames.length;) {
    const found = lowerNames.indexOf(query, from);
    if (found < 0) break;
    const i = nodeAt(found);
    if (shown.length < SHOWN_RESULTS) shown.push(i);
    count++;
    from = lowerStarts[i + 1];
  }
  if (count === 0) countLine.textContent = 'No name holds \u201c' + input.value + '\u201d.';
  else if (count > shown.length)
    countLine.textContent = itemsText(count) + ' found; the first ' + grouped(shown.length) +
      ' are shown.';
  else countLine.textContent = itemsText(count) + ' found.';
  const fragment = document.createDocumentFragment();
  for (const i of shown) {
    const entry = document.createElement('li');
    entry.tabIndex = 0;
    entry.rmNode = i;
    entry.appendChild(pathCell(i));
    appendUnread(entry, i);
    appendDetails(entry, i);
    fragment.appendChild(entry);
  }
  results.appendChild(fragment);
}

let pending = 0;
input.addEventListener('input', function () {
  clearTimeout(pending);
  pending = setTimeout(search, 150);
});
input.addEventListener('keydown', function (event) {
  if (event.key !== 'Enter') return;
  clearTimeout(pending);
  search();
});
results.addEventListener('click', function (event) {
  const entry = event.target.closest('li');
  if (entry !== null) reveal(entry.rmNode);
});
results.addEventListener('keydown', function (event) {
  const entry = event.target.closest('li');
  if (entry !== null && event.key === 'Enter') reveal(entry.rmNode);
});

if (input.value !== '') search();
else if (n > 1) {
  if ('requestIdleCallback' in window) window.requestIdleCallback(buildIndex, { timeout: 2000 });
  else setTimeout(buildIndex, 0);
}
})();
)script";

} // namespace

// This part must be the last of the script: its closing line ends the function opened by the
// tree's part and runs it. By then the tree is drawn and names, nameStarts and parent are filled,
// which the search relies on.
std::string_view WebPageSearchScript() noexcept {
    return kScript;
}

} // namespace ravelmark
