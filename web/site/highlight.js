// The playground's highlighter: the rules of editors/tarnix.tmLanguage.json written
// as JavaScript regular expressions, applied the way a TextMate tokeniser applies
// them (at each position the earliest match wins, ties go to the rule listed first),
// for the commands of the core's command table. web/test/highlight.test.js checks it
// against the grammar itself.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.tarnixHighlight = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // A rule that matches only where the command word before it ended (the grammar's \G).
  const anchored = (source, flags = '') => ({
    regex: new RegExp(source, 'dys' + flags),
    anchored: true,
  });
  // A rule that matches anywhere from there on.
  const anywhere = (source, flags = '') => ({ regex: new RegExp(source, 'dgs' + flags) });

  const string = { ...anywhere('"(?:.*")?'), kind: 'string' };
  const number = {
    ...anywhere('(?<![A-Za-z0-9_.])-?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?'),
    kind: 'number',
  };
  const operands = [string, number, { ...anywhere('[*/+-]'), kind: 'operator' }];
  const target = { ...anchored(' +([^=]*?) *(=)'), groups: { 1: 'variable', 2: 'operator' } };
  const labelName = { ...anchored(' +(.+?) *$'), groups: { 1: 'name' } };
  const condition = [string, number, { ...anywhere('==|!=|<|>'), kind: 'operator' }];

  // A command: its word starts the line (or follows a CHECK), and the rules inside
  // apply up to the end of the line.
  const command = (words, inside, extra = {}) => ({
    ...anchored(` *(${words})(?= |$)`, 'i'),
    groups: { 1: 'keyword' },
    inside,
    ...extra,
  });

  // What follows each command's word. The words, and which of them a CHECK may guard,
  // come from the core's command table; a word of the table without rules here is
  // refused, so that the two cannot drift apart.
  const rulesAfter = {
    NUKE: [],
    FIRE: operands,
    FIRELN: operands,
    STUN: operands,
    SIMPLE: [{ ...anchored(' +([A-Za-z][^ =]*)'), groups: { 1: 'variable' } }],
    FORCE: [target, ...operands],
    ENGAGE: [target, ...operands],
    LABEL: [labelName],
    TELEPORT: [labelName],
    LOOP: [
      { ...anchored(' +([^ ]+)'), groups: { 1: 'name' } },
      anywhere('\\('),
      anywhere('\\)'),
      { ...anywhere('\\btimes\\b', 'i'), kind: 'keyword' },
      number,
    ],
    ENDLOOP: [{ ...anchored(' +(.+?) *$'), groups: { 1: 'name' } }],
  };
  rulesAfter.DECIMAL = rulesAfter.SIMPLE;
  rulesAfter.TEXT = rulesAfter.SIMPLE;

  // The rules of a whole line, for `commands` as the command table lists them
  // ({ word, guardable }).
  function statementRules(commands) {
    const rulesOf = (word) => {
      if (!Object.hasOwn(rulesAfter, word)) throw new Error(`no highlighting rules for ${word}`);
      return command(word.toLowerCase(), rulesAfter[word]);
    };
    const guardable = commands.filter((entry) => entry.guardable).map((entry) => rulesOf(entry.word));
    return commands.map(({ word }) => {
      if (word === 'CHECKFAIL') return command('checkfail', guardable);
      if (word === 'CHECK') {
        return {
          ...anchored(' *(check)(?= |$)(?: *(.)([^)]*)(\\)))?', 'i'),
          groups: { 1: 'keyword' },
          groupRules: { 3: condition },
          inside: guardable,
        };
      }
      return rulesOf(word);
    });
  }

  // The earliest match of any rule at or after `from`; anchored rules only when `from`
  // is the anchor.
  function earliest(rules, text, from, anchor) {
    let best = null;
    for (const rule of rules) {
      if (rule.anchored && from !== anchor) continue;
      rule.regex.lastIndex = from;
      const match = rule.regex.exec(text);
      if (match && (best === null || match.index < best.match.index)) best = { rule, match };
    }
    return best;
  }

  // The tokens of `text` from `from` on under `rules`, appended to `tokens`.
  function scan(rules, text, from, anchor, tokens) {
    let position = from;
    while (position < text.length) {
      const found = earliest(rules, text, position, anchor);
      if (found === null) return;
      const { rule, match } = found;
      const matchEnd = match.index + match[0].length;
      if (rule.kind) tokens.push({ start: match.index, end: matchEnd, kind: rule.kind });
      for (let group = 1; group < match.length; group++) {
        if (match.indices[group] === undefined) continue;
        const [groupStart, groupEnd] = match.indices[group];
        if (rule.groups && rule.groups[group]) {
          tokens.push({ start: groupStart, end: groupEnd, kind: rule.groups[group] });
        } else if (rule.groupRules && rule.groupRules[group]) {
          scan(rule.groupRules[group], text.slice(0, groupEnd), groupStart, -1, tokens);
        }
      }
      if (rule.inside) {
        // A command's rules run to the end of its line, which also ends the rule
        // around it.
        scan(rule.inside, text, matchEnd, matchEnd, tokens);
        return;
      }
      position = matchEnd > position ? matchEnd : position + 1;
    }
  }

  // The highlighter of the language whose commands `commands` lists. tokenizeLine gives
  // the tokens of one line, in order and not overlapping: { start, end, kind } with kind
  // one of comment, keyword, operator, string, number, variable, name. Text between
  // tokens is plain.
  function createHighlighter(commands) {
    const statement = statementRules(commands);
    return {
      tokenizeLine(text) {
        if (text.includes('#')) return text.length ? [{ start: 0, end: text.length, kind: 'comment' }] : [];
        const tokens = [];
        scan(statement, text, 0, 0, tokens);
        return tokens.filter((token) => token.end > token.start).sort((a, b) => a.start - b.start);
      },
    };
  }

  return { createHighlighter };
});
