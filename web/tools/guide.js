#!/usr/bin/env node
// Renders the language guide (Markdown) into one HTML page of the site, so that the
// playground links to a guide that works offline. Headings get the anchors that the
// guide's own contents list uses (lower case, punctuation dropped, spaces as "-"); a
// link to another document, which the site does not carry, is shown as its text.
//
//   node guide.js GUIDE.md OUTPUT.html    (with marked on NODE_PATH)
'use strict';

const fs = require('node:fs');
const { Marked } = require('marked');

const escapeHtml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// The anchor of a heading, numbered -1, -2 … when an earlier heading has taken it.
function anchorMaker() {
  const taken = new Map();
  return (text) => {
    const base = text.toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').trim().replace(/\s/g, '-');
    const count = taken.get(base) ?? 0;
    taken.set(base, count + 1);
    return count ? `${base}-${count}` : base;
  };
}

const style = `
:root { color-scheme: light dark; --ink: #1d2330; --muted: #687083; --paper: #ffffff;
  --panel: #f4f5f8; --line: #d8dbe3; --link: #2c5fd1; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e3e6ee; --muted: #9aa2b4; --paper: #1b1f29; --panel: #12151c;
    --line: #30364a; --link: #8ab0ff; }
}
body { margin: 0 auto; max-width: 52rem; padding: 16px 20px 48px; color: var(--ink);
  background: var(--paper); font: 16px/1.55 system-ui, -apple-system, "Segoe UI", sans-serif; }
a { color: var(--link); }
code, pre { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: 14px; }
code { background: var(--panel); border-radius: 3px; padding: 0 3px; overflow-wrap: anywhere; }
pre { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 8px 12px;
  overflow-x: auto; }
pre code { padding: 0; background: none; overflow-wrap: normal; }
table { border-collapse: collapse; display: block; overflow-x: auto; }
th, td { border: 1px solid var(--line); padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: var(--panel); }
h1, h2, h3 { line-height: 1.25; }
h2 { border-bottom: 1px solid var(--line); padding-bottom: 4px; margin-top: 2em; }
.back { color: var(--muted); font-size: 14px; }
`;

function main() {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) throw new Error('usage: guide.js GUIDE.md OUTPUT.html');
  const anchorOf = anchorMaker();
  const marked = new Marked({
    gfm: true,
    renderer: {
      heading({ tokens, depth, text }) {
        return `<h${depth} id="${anchorOf(text)}">${this.parser.parseInline(tokens)}</h${depth}>\n`;
      },
      link({ href, title, tokens }) {
        const inner = this.parser.parseInline(tokens);
        if (!/^(#|[a-z]+:)/i.test(href)) return inner;
        return `<a href="${escapeHtml(href)}"${title ? ` title="${escapeHtml(title)}"` : ''}>${inner}</a>`;
      },
    },
  });
  const markdown = fs.readFileSync(input, 'utf8');
  const title = /^# (.*)$/m.exec(markdown)?.[1] ?? 'Language guide';
  const body = marked.parse(markdown);
  fs.writeFileSync(output, `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<link rel="icon" href="data:,">
<style>${style}</style>
</head>
<body>
<p class="back"><a href="../index.html">The playground</a></p>
${body}</body>
</html>
`);
}

main();
