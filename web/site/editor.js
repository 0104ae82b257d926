// The script editor: the language's highlighting, line comments toggled with Ctrl+/,
// bracket matching, search, undo across runs, and what the analysis found drawn on the
// script's own lines: a note at the end of each line saying what it does, underlined
// findings, and hover texts.
import { EditorView, minimalSetup } from 'codemirror';
import {
  Decoration,
  ViewPlugin,
  WidgetType,
  highlightActiveLine,
  highlightActiveLineGutter,
  hoverTooltip,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { Compartment, StateEffect, StateField } from '@codemirror/state';
import { HighlightStyle, StreamLanguage, bracketMatching, syntaxHighlighting } from '@codemirror/language';
import { indentWithTab } from '@codemirror/commands';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { tags } from '@lezer/highlight';
import commandTable from 'tarnix-command-table';
import { createHighlighter } from './highlight.js';

// The highlighter's kinds as the editor's token names, and the class each is drawn with.
const tokenNames = {
  comment: 'comment',
  keyword: 'keyword',
  operator: 'operator',
  string: 'string',
  number: 'number',
  variable: 'variableName',
  name: 'labelName',
};
const highlightStyle = HighlightStyle.define([
  { tag: tags.comment, class: 'tx-comment' },
  { tag: tags.keyword, class: 'tx-keyword' },
  { tag: tags.operator, class: 'tx-operator' },
  { tag: tags.string, class: 'tx-string' },
  { tag: tags.number, class: 'tx-number' },
  { tag: tags.variableName, class: 'tx-variable' },
  { tag: tags.labelName, class: 'tx-name' },
]);

const { tokenizeLine } = createHighlighter(commandTable.commands);

// Each line is highlighted on its own, so the tokeniser runs once per line as the
// editor reaches it and hands its tokens out one by one.
const tarnixLanguage = StreamLanguage.define({
  name: 'tarnix',
  startState: () => ({ tokens: [], next: 0 }),
  copyState: (state) => ({ tokens: state.tokens, next: state.next }),
  token(stream, state) {
    if (stream.sol()) {
      state.tokens = tokenizeLine(stream.string);
      state.next = 0;
    }
    while (state.next < state.tokens.length && state.tokens[state.next].end <= stream.pos) {
      state.next++;
    }
    const token = state.tokens[state.next];
    if (token === undefined) {
      stream.skipToEnd();
      return null;
    }
    if (token.start > stream.pos) {
      stream.pos = token.start;
      return null;
    }
    stream.pos = token.end;
    return tokenNames[token.kind];
  },
  languageData: { commentTokens: { line: '#' } },
});

// --- What each line does ------------------------------------------------------------

// The notes of the current analysis, { notes }: a Map from file line to { text, never },
// for the lines in view or near it. Kept by line, so that an edit shows the old notes
// for the few milliseconds until the new analysis arrives. The page adds to one Map as
// the view moves; each addition comes in a new wrapper, which tells the view to draw.
const setLineNotes = StateEffect.define();
const lineNotes = StateField.define({
  create: () => ({ notes: new Map() }),
  update: (notes, transaction) => {
    for (const effect of transaction.effects) {
      if (effect.is(setLineNotes)) return effect.value;
    }
    return notes;
  },
});

class LineNote extends WidgetType {
  constructor(line, note) {
    super();
    this.line = line;
    this.note = note;
  }

  eq(other) {
    return other.line === this.line && other.note.text === this.note.text &&
      other.note.never === this.note.never;
  }

  toDOM() {
    const element = document.createElement('span');
    element.className = this.note.never ? 'line-info never' : 'line-info';
    element.dataset.line = String(this.line);
    element.textContent = this.note.text;
    return element;
  }

  ignoreEvent() {
    return true;
  }
}

// Only the lines in view get their note, so a long script costs no more than a short one.
function notesInView(view) {
  const { notes } = view.state.field(lineNotes);
  const widgets = [];
  for (const { from, to } of view.visibleRanges) {
    for (let position = from; position <= to;) {
      const line = view.state.doc.lineAt(position);
      const note = notes.get(line.number);
      if (note) widgets.push(Decoration.widget({ widget: new LineNote(line.number, note), side: 1 }).range(line.to));
      position = line.to + 1;
    }
  }
  return Decoration.set(widgets);
}

const lineNotesPlugin = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = notesInView(view);
    }

    update(update) {
      const notesChanged = update.startState.field(lineNotes) !== update.state.field(lineNotes);
      if (notesChanged || update.docChanged || update.viewportChanged) {
        this.decorations = notesInView(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// --- What the analysis found ---------------------------------------------------------

// The findings, [{ from, to, severity, message }] in the editor's positions, each
// underlined (an empty one marked at its place) with its message in a tooltip over it.
// The page's own, rather than a lint package's: they need no more, and the page's
// download is counted.
const setFindings = StateEffect.define();
const findings = StateField.define({
  create: () => ({ list: [], marks: Decoration.none }),
  update: (shown, transaction) => {
    for (const effect of transaction.effects) {
      if (effect.is(setFindings)) return { list: effect.value, marks: marksOf(effect.value) };
    }
    if (!transaction.docChanged) return shown;
    const moved = (position) => transaction.changes.mapPos(position);
    return {
      list: shown.list.map((found) => ({ ...found, from: moved(found.from), to: moved(found.to) })),
      marks: shown.marks.map(transaction.changes),
    };
  },
  provide: (field) => EditorView.decorations.from(field, (shown) => shown.marks),
});

class FindingPoint extends WidgetType {
  constructor(severity) {
    super();
    this.severity = severity;
  }

  eq(other) {
    return other.severity === this.severity;
  }

  toDOM() {
    const element = document.createElement('span');
    element.className = `finding-point finding-${this.severity}`;
    return element;
  }
}

function marksOf(list) {
  return Decoration.set(list.map(({ from, to, severity }) => (from < to
    ? Decoration.mark({ class: `finding-range finding-${severity}` }).range(from, to)
    : Decoration.widget({ widget: new FindingPoint(severity), side: 1 }).range(from))), true);
}

const findingTooltips = hoverTooltip((view, position) => {
  const here = view.state.field(findings).list.filter(({ from, to }) => from <= position && position <= to);
  if (!here.length) return null;
  return {
    pos: Math.min(...here.map((found) => found.from)),
    end: Math.max(...here.map((found) => found.to)),
    above: true,
    create: () => {
      const list = document.createElement('ul');
      list.className = 'finding-tooltip';
      for (const { severity, message } of here) {
        const item = list.appendChild(document.createElement('li'));
        item.dataset.severity = severity;
        item.textContent = message;
      }
      return { dom: list };
    },
  };
});

// --- Where a stepped run stands ---------------------------------------------------------

// The line of the command that the run takes next, marked with its file line.
const setCurrentLine = StateEffect.define();
const currentLine = StateField.define({
  create: () => Decoration.none,
  update: (marked, transaction) => {
    for (const effect of transaction.effects) {
      if (effect.is(setCurrentLine)) {
        const line = effect.value && transaction.state.doc.line(effect.value);
        return line
          ? Decoration.set(Decoration.line({ class: 'current-line', attributes: { 'data-line': String(line.number) } })
            .range(line.from))
          : Decoration.none;
      }
    }
    return marked.map(transaction.changes);
  },
  provide: (field) => EditorView.decorations.from(field),
});

// --- Colours and width -----------------------------------------------------------------

// The editor's own parts (selection, search panel, cursor) follow the page's scheme, and
// its tooltips take the page's colours, so that their text is as readable as the page's.
const darkScheme = matchMedia('(prefers-color-scheme: dark)');
const schemeOfEditor = new Compartment();
const darkFlag = () => EditorView.darkTheme.of(darkScheme.matches);
const pageColours = EditorView.theme({
  '.cm-tooltip': { backgroundColor: 'var(--paper)', color: 'var(--ink)', border: '1px solid var(--line)' },
  '.cm-tooltip-section:not(:first-child)': { borderTop: '1px solid var(--line)' },
  '.cm-panels': { backgroundColor: 'var(--panel)', color: 'var(--ink)' },
});

// On a phone's width long lines wrap, and the notes after them with them, rather than
// reaching past the edge of the screen.
const narrowWindow = matchMedia('(max-width: 600px)');
const wrapping = new Compartment();
const wrapFlag = () => (narrowWindow.matches ? EditorView.lineWrapping : []);

function followWindow(view) {
  darkScheme.addEventListener('change', () => view.dispatch({ effects: schemeOfEditor.reconfigure(darkFlag()) }));
  narrowWindow.addEventListener('change', () => view.dispatch({ effects: wrapping.reconfigure(wrapFlag()) }));
}

// --- The editor -----------------------------------------------------------------------

// `hover(view, position)` gives a promise of the text to show over `position`, with
// the range it covers, or of null; `onView(first, last)` hears which lines are drawn.
export function createEditor({ parent, onChange, onRun, onView, hover }) {
  const hoverTexts = hoverTooltip(async (view, position) => {
    const found = await hover(view, position);
    if (!found) return null;
    return {
      pos: found.from,
      end: found.to,
      above: true,
      create: () => {
        const element = document.createElement('div');
        element.className = 'hover-text';
        element.textContent = found.text;
        return { dom: element };
      },
    };
  });
  const view = new EditorView({
    parent,
    extensions: [
      minimalSetup,
      schemeOfEditor.of(darkFlag()),
      pageColours,
      wrapping.of(wrapFlag()),
      lineNumbers(),
      highlightActiveLine(),
      highlightActiveLineGutter(),
      bracketMatching(),
      search({ top: true }),
      highlightSelectionMatches(),
      keymap.of([
        { key: 'Mod-Enter', run: () => (onRun(), true) },
        ...searchKeymap,
        indentWithTab,
      ]),
      tarnixLanguage,
      syntaxHighlighting(highlightStyle),
      lineNotes,
      lineNotesPlugin,
      currentLine,
      findings,
      findingTooltips,
      hoverTexts,
      EditorView.contentAttributes.of({ 'aria-label': 'Script', spellcheck: 'false', autocapitalize: 'off' }),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) onChange();
        if (update.viewportChanged) onView(...linesInView(update.view));
      }),
    ],
  });
  followWindow(view);
  return view;
}

// The first and last file lines that the editor draws.
export function linesInView(view) {
  const { from, to } = view.viewport;
  return [view.state.doc.lineAt(from).number, view.state.doc.lineAt(to).number];
}

// Shows an analysis's findings, [{ from, to, severity, message }], on the editor's lines.
export function showFindings(view, list) {
  view.dispatch({ effects: setFindings.of(list) });
}

// Shows notes on what lines do: a Map from file line to { text, never }, which may be
// the one shown before with more in it.
export function showLineNotes(view, notes) {
  view.dispatch({ effects: setLineNotes.of({ notes }) });
}

// Puts `text` in the editor as one change that undo can take back.
export function replaceText(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

// Marks file line `lineNumber` as where a stepped run stands, and scrolls to it; 0 takes
// the mark away.
export function showCurrentLine(view, lineNumber) {
  const line = lineNumber >= 1 && lineNumber <= view.state.doc.lines ? lineNumber : 0;
  view.dispatch({
    effects: [setCurrentLine.of(line), ...(line ? [EditorView.scrollIntoView(view.state.doc.line(line).from, { y: 'nearest' })] : [])],
  });
}

export function moveToLine(view, lineNumber) {
  const line = view.state.doc.line(Math.min(Math.max(lineNumber, 1), view.state.doc.lines));
  view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
  view.focus();
}
