// The web page's script, its first part. It reads the data elements the writer streams (the
// listing's facts, the nodes in pre-order a block at a time, the totals) and draws the header
// and the tree; the search is the second part (WebPageSearch.cpp), in the same function. Every
// name reaches the page through textContent alone: the data is never markup.
//
// A block is [numbers, names, targets, unread]: four numbers a node (level, size, age, flags),
// the nodes' names one a line, [index in the block, text] for each link whose target is given,
// and [index in the block, why] for each folder that shows nothing because it was not read.
// The size is a string of digits past 2^53; the age is the seconds from the item's change to
// the listing, both as wall-clock times; flags & 7 is the kind (0 folder, 1 file, 2 link, 3 named
// pipe, 4 socket, 5 character device, 6 block device), (flags >> 3) & 3 the state of the details
// (0 known), and flags & 32 marks a size left out of the totals (a file counted under another
// name, or below a folder counted where it was reached first). The names are kept as one string,
// never split: a name is cut out of it when drawn, and the search runs over it whole.
//
// Only ASCII here: the few signs the page shows are \u escapes.

#include "WebPageAssets.h"

namespace ravelmark {

namespace {

// The data is read at once into typed arrays indexed by node number, and everything drawn later is
// looked up there. The blocks are taken in document order, which makes the node numbers run on
// from one block to the next. One malformed block therefore drops them all, since every node after
// it would be numbered wrongly. The pairs of a block are read before its numbers because i is then
// still the block's first node: after a first block of 8192 nodes, index 5 in the second is node
// 8197.
constexpr std::string_view kScript = R"script(
(function () {
'use strict';

// A folder's children are drawn this many at a time; the rest are offered on request.
const CHUNK = 500;
// The rows drawn at once when the page opens; the first two levels' folders past them are
// filled when they come near the screen.
const EAGER_ROWS = 3000;
const SHOWN_RESULTS = 200;

function readJson(element) {
  if (element === null) return null;
  try { return JSON.parse(element.textContent); } catch (e) { return null; }
}
const head = readJson(document.getElementById('rm-head')) || {};
const totals = readJson(document.getElementById('rm-totals'));
let blocks = Array.from(document.querySelectorAll('script.rm-nodes'), readJson);
const readable = blocks.every(function (block) {
  return Array.isArray(block) && Array.isArray(block[0]) && typeof block[1] === 'string' &&
    Array.isArray(block[2]) && Array.isArray(block[3]);
});
if (!readable) blocks = [];

let n = 0;
for (const block of blocks) n += block[0].length / 4;
const level = new Uint32Array(n);
const flags = new Uint8Array(n);
const size = new Float64Array(n);   // known sizes; 0 otherwise
const age = new Float64Array(n);
const parent = new Int32Array(n);
const end = new Uint32Array(n);     // the index after the last node below
const below = new Float64Array(n);  // the known sizes of every node below
const exactSize = new Map();        // node -> its digits, for a size past 2^53
const targets = new Map();          // node -> its link's target
const unread = new Map();           // folder -> why it was not read
{
  let i = 0;
  for (const [numbers, , pairs, notRead] of blocks) {
    for (const [k, text] of pairs) targets.set(i + k, text);
    for (const [k, text] of notRead) unread.set(i + k, text);
    for (let k = 0; k < numbers.length; k += 4, i++) {
      level[i] = numbers[k];
      const bytes = numbers[k + 1];
      if (typeof bytes === 'string') exactSize.set(i, bytes);
      size[i] = Number(bytes);
      age[i] = numbers[k + 2];
      flags[i] = numbers[k + 3];
    }
  }
  const open = [];
  for (i = 0; i < n; i++) {
    while (open.length > level[i]) end[open.pop()] = i;
    parent[i] = open.length > 0 ? open[open.length - 1] : -1;
    open.push(i);
  }
  while (open.length > 0) end[open.pop()] = n;
  for (i = n - 1; i > 0; i--) below[parent[i]] += below[i] + (flags[i] & 32 ? 0 : size[i]);
}
// Where each name starts in `names`, one a line.
function lineStarts(text) {
  const starts = new Uint32Array(n + 1);
  let position = 0;
  for (let i = 1; i < n; i++) {
    position = text.indexOf('\n', position) + 1;
    starts[i] = position;
  }
  starts[n] = text.length + 1;
  return starts;
}
const names = blocks.map(function (block) { return block[1]; }).join('\n');
const nameStarts = lineStarts(names);
blocks = null;

function nameOf(i) { return names.slice(nameStarts[i], nameStarts[i + 1] - 1); }
function kindOf(i) { return flags[i] & 7; }
function stateOf(i) { return (flags[i] >> 3) & 3; }
const SPECIAL_KINDS = ['', '', '', 'named pipe', 'socket', 'character device', 'block device'];
function targetOf(i) { const target = targets.get(i); return target === undefined ? null : target; }
function unreadOf(i) { const why = unread.get(i); return why === undefined ? null : why; }
function hasNodesBelow(i) { return end[i] > i + 1; }
function stateName(state) {
  return Array.isArray(head.states) && typeof head.states[state] === 'string'
    ? head.states[state] : '';
}

// Why a folder shows nothing, after its name, in the tree and in the search's results alike.
function appendUnread(parentElement, i) {
  const why = unreadOf(i);
  if (why !== null) parentElement.appendChild(cell('unread', '[not read: ' + why + ']'));
}
// The size and date cells of a node, in the tree and in the search's results alike: a folder
// shows the total of the items below it.
function appendDetails(row, i) {
  const state = stateOf(i);
  const why = unreadOf(i);
  if (kindOf(i) === 0 && why !== null) {
    // Not read: no count and no total, which would tell an empty folder.
    row.appendChild(cell('items', ''));
    row.appendChild(cell('size', ''));
  } else if (kindOf(i) === 0) {
    const count = end[i] - i - 1;
    const items = cell('items', grouped(count));
    items.title = itemsText(count) + ' below';
    row.appendChild(items);
    const total = cell('size', sizeText(below[i]));
    total.title = bytesText(below[i]) + ' in the items below';
    row.appendChild(total);
  } else {
    row.appendChild(cell('items', ''));
    const sizeCell = cell('size', state === 0 ? sizeText(size[i]) : '');
    if (state === 0) sizeCell.title = bytesText(exactSize.get(i) || size[i]);
    row.appendChild(sizeCell);
  }
  if (state === 0) row.appendChild(cell('date', dateText(head.listedAt - age[i])));
  else row.appendChild(cell('date state', stateName(state)));
}

// --- The header ---
{
  const root = typeof head.root === 'string' ? head.root : '';
  const title = root.replace(/\/+$/, '').split('/').pop() || root || 'Folder listing';
  const heading = document.getElementById('rm-title');
  heading.textContent = '';
  heading.appendChild(nameCell('', title));
  document.title = title + ' \u2014 folder listing';
  const facts = document.getElementById('rm-facts');
  const fact = function (term, value) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    if (term === 'Folder') dd.appendChild(nameCell('', value));
    else dd.textContent = value;
    facts.append(dt, dd);
  };
  fact('Folder', root);
  fact('Depth', String(head.depth));
  fact('File types', typeof head.filter === 'string' ? head.filter : '');
  fact('Listed', dateText(head.listedAt) + ' ' + offsetText(head.offset || 0));
  if (totals !== null) {
    fact('Folders', grouped(totals.folders));
    fact('Files', grouped(totals.files));
    fact('Size', sizeText(Number(totals.bytes)) + ' (' + bytesText(totals.bytes) + ')');
    if (totals.unknown > 0)
      fact('Without details', itemsText(totals.unknown) + ' whose size and date were not read');
    if (totals.unread > 0)
      fact('Not read', (totals.unread === 1 ? '1 folder' : grouped(totals.unread) + ' folders') +
        ' that could not be read');
  }
}

// --- The tree ---
const tree = document.getElementById('rm-tree');
const rows = new Map();     // node -> its <li>, for the nodes drawn
const folders = new Map();  // folder -> { list, next, more, waiting } once it has been opened
let drawnRows = 0;

function makeRow(i) {
  const kind = kindOf(i);
  const depth = level[i];
  const item = document.createElement('li');
  item.className = kind === 0 ? 'folder' : kind === 2 ? 'link' : 'file';
  item.setAttribute('role', 'treeitem');
  item.setAttribute('aria-level', String(depth + 1));
  item.rmNode = i;
  const row = document.createElement('div');
  row.className = 'row';
  const name = document.createElement('span');
  name.className = 'name';
  name.style.paddingLeft = (depth * 1.25) + 'em';
  if (hasNodesBelow(i)) {
    const toggle = document.createElement('button');
    toggle.type = 'button';
    toggle.className = 'toggle';
    toggle.setAttribute('aria-label', 'Open');
    toggle.setAttribute('aria-expanded', 'false');
    item.setAttribute('aria-expanded', 'false');
    name.appendChild(toggle);
  } else {
    name.appendChild(cell('spacer', ''));
  }
  name.appendChild(nameCell('label', nameOf(i)));
  const target = targetOf(i);
  if (target !== null) {
    const shown = cell('target', '\u2192 ');
    shown.appendChild(nameCell('', target));
    name.appendChild(shown);
  }
  if (SPECIAL_KINDS[kind]) name.appendChild(cell('kind', '(' + SPECIAL_KINDS[kind] + ')'));
  appendUnread(name, i);
  row.appendChild(name);
  appendDetails(row, i);
  item.appendChild(row);
  rows.set(i, item);
  drawnRows++;
  return item;
}

function leftToDraw(i, folder) {
  let left = 0;
  for (let child = folder.next; child < end[i]; child = end[child]) left++;
  return left;
}

// Draws the next CHUNK children of folder i, and on to child `until` when it is further.
function drawChildren(i, folder, until) {
  if (folder.waiting !== null) {
    observer.unobserve(folder.waiting);
    folder.waiting.remove();
    folder.waiting = null;
  }
  const fragment = document.createDocumentFragment();
  let child = folder.next;
  for (let drawn = 0; child < end[i] && (drawn < CHUNK || child <= until); drawn++) {
    fragment.appendChild(makeRow(child));
    child = end[child];
  }
  folder.next = child;
  folder.list.insertBefore(fragment, folder.more);
  if (child < end[i]) {
    if (folder.more === null) {
      folder.more = document.createElement('li');
      folder.more.className = 'more';
      folder.more.setAttribute('role', 'none');
      folder.more.style.paddingLeft = ((level[i] + 1) * 1.25 + 1.6) + 'em';
      folder.more.appendChild(document.createElement('button')).type = 'button';
      folder.list.appendChild(folder.more);
    }
    const left = leftToDraw(i, folder);
    folder.more.firstChild.textContent =
      'Show ' + grouped(Math.min(CHUNK, left)) + ' more (' + grouped(left) + ' not shown)';
  } else if (folder.more !== null) {
    folder.more.remove();
    folder.more = null;
  }
}

// Fills the first folder waiting near the screen. What it draws may push the others away: they
// are asked again, and answer once laid out anew, so that folders are filled one a frame, only
// while the screen wants more.
const observer = new IntersectionObserver(function (entries) {
  const near = entries.filter(function (entry) { return entry.isIntersecting; })
    .map(function (entry) { return entry.target; })
    .sort(function (a, b) { return a.rmFolder - b.rmFolder; });
  if (near.length === 0) return;
  drawChildren(near[0].rmFolder, folders.get(near[0].rmFolder), -1);
  for (const waiting of near.slice(1)) {
    observer.unobserve(waiting);
    observer.observe(waiting);
  }
}, { rootMargin: '600px 0px' });

function setExpanded(i, open) {
  const item = rows.get(i);
  const toggle = item.firstChild.querySelector('.toggle');
  item.setAttribute('aria-expanded', String(open));
  toggle.setAttribute('aria-expanded', String(open));
  toggle.setAttribute('aria-label', open ? 'Close' : 'Open');
}

// Opens folder i, whose row is drawn. Its children are drawn now, or, with drawNow false, when
// the place they take comes near the screen.
function openFolder(i, drawNow) {
  let folder = folders.get(i);
  if (folder === undefined) {
    const list = document.createElement('ul');
    list.setAttribute('role', 'group');
    rows.get(i).appendChild(list);
    folder = { list: list, next: i + 1, more: null, waiting: null };
    folders.set(i, folder);
    if (drawNow) {
      drawChildren(i, folder, -1);
    } else {
      folder.waiting = document.createElement('li');
      folder.waiting.className = 'more';
      folder.waiting.setAttribute('role', 'none');
      folder.waiting.textContent = '\u2026';
      folder.waiting.rmFolder = i;
      list.appendChild(folder.waiting);
      observer.observe(folder.waiting);
    }
  } else if (drawNow && folder.waiting !== null) {
    drawChildren(i, folder, -1);
  }
  folder.list.hidden = false;
  setExpanded(i, true);
}

function closeFolder(i) {
  folders.get(i).list.hidden = true;
  setExpanded(i, false);
}

tree.addEventListener('click', function (event) {
  const more = event.target.closest('.more button');
  if (more !== null) {
    // The button's list belongs to its folder's row.
    const i = more.closest('ul').parentNode.rmNode;
    drawChildren(i, folders.get(i), -1);
    return;
  }
  const hit = event.target.closest('.toggle, .label');
  if (hit === null) return;
  const item = hit.closest('li');
  const i = item.rmNode;
  if (!hasNodesBelow(i)) return;
  if (item.getAttribute('aria-expanded') === 'true') closeFolder(i);
  else openFolder(i, true);
});

function note(text) {
  const item = document.createElement('li');
  item.className = 'empty';
  item.setAttribute('role', 'none');
  item.textContent = text;
  tree.appendChild(item);
}
if (!readable) {
  note('The listing in this page cannot be read.');
} else if (n === 0) {
  note('The listing holds no items.');
} else {
  tree.appendChild(makeRow(0));
  if (hasNodesBelow(0)) {
    openFolder(0, true);
    for (let child = 1; child < folders.get(0).next; child = end[child])
      if (hasNodesBelow(child)) openFolder(child, drawnRows < EAGER_ROWS);
  }
}
tree.setAttribute('aria-busy', 'false');

// Opens the folders above node i, draws it and shows it.
let shownHit = null;
function reveal(i) {
  const above = [];
  for (let j = parent[i]; j >= 0; j = parent[j]) above.push(j);
  above.reverse();
  above.forEach(function (folder, k) {
    const next = k + 1 < above.length ? above[k + 1] : i;
    openFolder(folder, true);
    if (!rows.has(next)) drawChildren(folder, folders.get(folder), next);
  });
  if (shownHit !== null) shownHit.classList.remove('hit');
  shownHit = rows.get(i);
  shownHit.classList.add('hit');
  shownHit.scrollIntoView({ block: 'center' });
}

)script";

} // namespace

// This part must come first in the page's script and after all data elements: it opens the
// function that the search's part closes, and it looks the elements up as soon as it runs. The
// text is written into a script element without escaping, so "</script" must not appear anywhere
// in it, not even in a comment or a string. Constants declared here, such as SHOWN_RESULTS, and
// functions such as reveal are used by the search.
std::string_view WebPageTreeScript() noexcept {
    return kScript;
}

} // namespace ravelmark
