// The web page's head and frame. Only ASCII here: the few signs the style draws are CSS escapes.

#include "WebPageAssets.h"

namespace ravelmark {

namespace {

// Holds the opening of an HTML page as one constant and hands it out unchanged. It runs from the
// doctype, which must come first, through policy, styles and search box to an empty tree list, and
// leaves body and html open. Classes such as toggle and folder are styled here but used by no
// markup here, since rows are drawn by script. The policy admits inline script and style only, so
// an outside font, image or script would be refused. The literal is raw so that CSS receives \25B8
// as written; in an ordinary literal \25 would be an octal escape.
constexpr std::string_view kTop = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<meta name="generator" content="Ravelmark">
<title>Folder listing</title>
<style>
:root { color-scheme: light dark; --fg: #1d1d1f; --bg: #fff; --dim: #66666c; --line: #e6e6ea;
        --hover: #f3f5fa; --hit: #fff1a8; --accent: #2459c0; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e8e8ea; --bg: #1b1b1d; --dim: #9c9ca3; --line: #323236; --hover: #26272c;
          --hit: #574800; --accent: #8bb2ff; }
}
* { box-sizing: border-box; }
body { margin: 0; padding: 1rem 1.25rem 3rem; color: var(--fg); background: var(--bg);
       font: 14px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; }
h1 { font-size: 1.3rem; margin: 0 0 .5rem; overflow-wrap: anywhere; }
.facts { display: grid; grid-template-columns: max-content 1fr; gap: .1rem 1rem; margin: 0 0 1rem; }
.facts dt { color: var(--dim); }
.facts dd { margin: 0; overflow-wrap: anywhere; }
.search { margin: 0 0 1rem; }
.search label { display: block; color: var(--dim); margin-bottom: .2rem; }
.search input { width: min(36rem, 100%); font: inherit; padding: .3rem .5rem; }
#rm-count { color: var(--dim); margin: .35rem 0; min-height: 1.45em; }
#rm-results { list-style: none; margin: 0; padding: 0; max-height: 45vh; overflow: auto; }
#rm-results:empty { display: none; }
#rm-results li { display: flex; gap: .75rem; padding: .1rem .25rem; cursor: pointer;
                 border-bottom: 1px solid var(--line); }
#rm-results li:hover, #rm-results li:focus { background: var(--hover); outline: none; }
#rm-results .path { flex: 1 1 auto; }
.row { display: flex; align-items: baseline; gap: .75rem; padding: .05rem .25rem;
       border-bottom: 1px solid var(--line); }
.tree .row:hover { background: var(--hover); }
.name { flex: 1 1 auto; min-width: 0; display: flex; align-items: baseline; }
.label, .target, .path { min-width: 0; overflow-wrap: anywhere; }
.items, .size { flex: 0 0 6.5rem; text-align: right; font-variant-numeric: tabular-nums; }
.date { flex: 0 0 10.5rem; font-variant-numeric: tabular-nums; white-space: nowrap; }
.state { font-style: italic; color: var(--dim); }
.head { font-weight: 600; color: var(--dim); border-bottom: 2px solid var(--line); }
.tree, .tree ul { list-style: none; margin: 0; padding: 0; }
.tree ul[hidden] { display: none; }
.toggle, .spacer { display: inline-block; flex: none; width: 1.4em; }
.toggle { border: 0; padding: 0; background: none; color: inherit; font: inherit; cursor: pointer; }
.toggle::before { content: "\25B8"; }
.toggle[aria-expanded="true"]::before { content: "\25BE"; }
.folder > .row .label { font-weight: 600; }
.link > .row .label { font-style: italic; }
.target, .unread, .kind { color: var(--dim); margin-left: .5em; }
.unread { font-style: italic; }
.mark { font-size: .75em; color: var(--dim); border: 1px solid var(--line); border-radius: 2px;
        padding: 0 .15em; margin: 0 .05em; font-style: normal; }
.more { padding: .2rem 0; }
.more button { font: inherit; color: var(--accent); background: none; border: 0; padding: 0;
               cursor: pointer; text-decoration: underline; }
.hit > .row { background: var(--hit); }
.empty { color: var(--dim); font-style: italic; }
</style>
</head>
<body>
<header>
<h1 id="rm-title">Folder listing</h1>
<dl class="facts" id="rm-facts"></dl>
</header>
<noscript><p>This listing is drawn by the page's script, which this viewer does not run.</p></noscript>
<div class="search" role="search">
<label for="rm-search">Find by name</label>
<input id="rm-search" type="search" autocomplete="off" spellcheck="false" placeholder="A name, or a piece of one">
<p id="rm-count" aria-live="polite"></p>
<ol id="rm-results"></ol>
</div>
<div class="row head" aria-hidden="true"><span class="name">Name</span><span class="items">Items</span><span class="size">Size</span><span class="date">Modified</span></div>
<ul class="tree" id="rm-tree" role="tree" aria-label="Folder contents" aria-busy="true"></ul>
)page";

} // namespace

// Belongs at the very start of the output and only once, because ids must be unique within a page.
// Whatever is written next lands inside body, after the tree list, so an inline script there finds
// the elements with ids already parsed. The caller also has to supply the closing tags. The tree
// starts out marked aria-busy and stays so until a script changes it.
std::string_view WebPageTop() noexcept {
    // The view leaves out the literal's closing zero byte, so write it by its size. It points at
    // storage that lasts as long as the program, which lets callers keep it without a copy.
    return kTop;
}

} // namespace ravelmark
