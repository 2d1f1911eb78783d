// The Code tab: the file tree and the chosen file, as text or as its changes.

import { useMemo, useState } from 'react';
import { CodeView } from '../../core/ui';
import { collapseDiff, diffLines, diffPrefix } from './diff';
import type { CodingFile } from './runState';
import { CODING_TEXT as T } from './texts';

interface Folder {
  folders: Map<string, Folder>;
  files: string[];
}

export function fileTree(paths: readonly string[]): Folder {
  const root: Folder = { folders: new Map(), files: [] };
  for (const path of [...paths].sort()) {
    const parts = path.split('/');
    let at = root;
    for (const part of parts.slice(0, -1)) {
      if (!at.folders.has(part)) at.folders.set(part, { folders: new Map(), files: [] });
      at = at.folders.get(part)!;
    }
    at.files.push(path);
  }
  return root;
}

export function languageOf(path: string): string {
  const ext = path.slice(path.lastIndexOf('.') + 1).toLowerCase();
  if (ext === 'ts' || ext === 'tsx') return 'TypeScript';
  if (ext === 'js' || ext === 'jsx' || ext === 'mjs') return 'JavaScript';
  return { py: 'Python', html: 'HTML', css: 'CSS', json: 'JSON', md: 'Markdown' }[ext] ?? 'Text';
}

function Tree({ folder, depth, prefix, chosen, last, onPick }: { folder: Folder; depth: number; prefix: string; chosen: string | null; last: string | null; onPick(p: string): void }) {
  const [closed, setClosed] = useState<Set<string>>(new Set());
  const indent = { paddingLeft: 6 + 12 * depth };
  return (
    <>
      {[...folder.folders.keys()].sort().map((name) => {
        const key = prefix + name;
        const open = !closed.has(key);
        return (
          <div key={key}>
            <button
              type="button"
              className="kc-plain coding-tree-row folder"
              style={indent}
              aria-expanded={open}
              onClick={() => setClosed((s) => {
                const n = new Set(s);
                if (open) n.add(key);
                else n.delete(key);
                return n;
              })}
            >
              {name}/
            </button>
            {open && <Tree folder={folder.folders.get(name)!} depth={depth + 1} prefix={`${key}/`} chosen={chosen} last={last} onPick={onPick} />}
          </div>
        );
      })}
      {[...folder.files].sort((a, b) => a.localeCompare(b)).map((path) => (
        <button
          key={path}
          type="button"
          className={`kc-plain coding-tree-row${path === chosen ? ' chosen' : ''}${path === last ? ' last' : ''}`}
          style={indent}
          aria-current={path === chosen}
          onClick={() => onPick(path)}
        >
          {path.slice(path.lastIndexOf('/') + 1)}
        </button>
      ))}
    </>
  );
}

export function CodeTab({ files, lastFile, busy }: { files: Record<string, CodingFile>; lastFile: string | null; busy: boolean }) {
  const [pick, setPick] = useState<string | null>(null);
  const [asFile, setAsFile] = useState(false);
  const paths = Object.keys(files);
  const tree = useMemo(() => fileTree(paths), [paths.join('\n')]); // eslint-disable-line react-hooks/exhaustive-deps
  const chosen = pick && files[pick] ? pick : lastFile;
  const file = chosen ? files[chosen] : undefined;
  const diff = useMemo(() => (file && file.before !== null ? collapseDiff(diffLines(file.before, file.content)) : null), [file]);
  return (
    <div className="coding-code">
      <nav className="coding-tree" aria-label="Files">
        {paths.length === 0 ? <p className="coding-empty">{T.noFiles}</p> : <Tree folder={tree} depth={0} prefix="" chosen={chosen} last={lastFile} onPick={setPick} />}
      </nav>
      <div className="coding-pane">
        {!file ? (
          <p className="coding-empty">{T.pickFile}</p>
        ) : (
          <>
            <div className="coding-pane-head">
              <span className="coding-path">{file.path}</span>
              <span className="coding-lang">
                {languageOf(file.path)}
                {busy ? T.readOnly : ''}
              </span>
              {diff && (
                <button type="button" className="btn" onClick={() => setAsFile((v) => !v)}>
                  {asFile ? T.showChanges : T.showFile}
                </button>
              )}
            </div>
            {diff && !asFile ? (
              <pre className="coding-diff" data-testid="coding-diff">
                {diff.map((l, k) => (
                  <div key={k} className={`diff-${l.kind}`}>
                    {l.kind === 'gap' ? l.text : diffPrefix(l.kind) + l.text}
                  </div>
                ))}
              </pre>
            ) : (
              <CodeView code={file.content} />
            )}
          </>
        )}
      </div>
    </div>
  );
}
