// Tokenises scripts with the tarnix TextMate grammar, as an editor would: shared by the
// grammar's test and the playground's highlighter test.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const oniguruma = require('vscode-oniguruma');
const vsctm = require('vscode-textmate');

const grammarPath = path.join(__dirname, '..', 'tarnix.tmLanguage.json');

let grammarPromise;
function loadGrammar() {
  if (!grammarPromise) {
    const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
    const onigLib = oniguruma.loadWASM(wasm.buffer).then(() => ({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }));
    const registry = new vsctm.Registry({
      onigLib,
      loadGrammar: async (scopeName) => {
        if (scopeName !== 'source.tarnix') return null;
        return vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath);
      },
    });
    grammarPromise = registry.loadGrammar('source.tarnix');
  }
  return grammarPromise;
}

// Returns one entry per line: { text, tokens: [{ start, end, text, scopes }] }.
async function tokenize(source) {
  const grammar = await loadGrammar();
  let stack = vsctm.INITIAL;
  return source.split('\n').map((text) => {
    const result = grammar.tokenizeLine(text, stack);
    stack = result.ruleStack;
    // The last token may reach one past the end, over the line break.
    const tokens = result.tokens
      .map((t) => ({
        start: t.startIndex,
        end: Math.min(t.endIndex, text.length),
        text: text.slice(t.startIndex, t.endIndex),
        scopes: t.scopes,
      }))
      .filter((t) => t.start < t.end);
    return { text, tokens };
  });
}

module.exports = { tokenize };
