// One list of remembered facts with edit and delete in place, and the field that adds one.

import { Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';

export interface Fact {
  id: string;
  content: string;
}

export function FactRow({ fact, onSave, onDelete }: { fact: Fact; onSave: (text: string) => Promise<void>; onDelete: () => void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(fact.content);
  if (editing)
    return (
      <li className="memory-fact editing">
        <textarea className="field" rows={2} autoFocus value={text} onChange={(e) => setText(e.target.value)} aria-label="Edit this memory" />
        <button
          type="button"
          className="secondary-button"
          onClick={() => {
            setText(fact.content);
            setEditing(false);
          }}
        >
          Cancel
        </button>
        <button type="button" className="primary-button" disabled={!text.trim()} onClick={() => void onSave(text.trim()).then(() => setEditing(false))}>
          Save
        </button>
      </li>
    );
  return (
    <li className="memory-fact">
      <span>{fact.content}</span>
      <button type="button" className="icon-button" aria-label="Edit" title="Edit" onClick={() => setEditing(true)}>
        <Pencil size={14} />
      </button>
      <button type="button" className="icon-button" aria-label="Delete" title="Delete" onClick={onDelete}>
        <Trash2 size={14} />
      </button>
    </li>
  );
}

export function AddFact({ placeholder, onAdd }: { placeholder: string; onAdd: (text: string) => Promise<void> }) {
  const [text, setText] = useState('');
  const [adding, setAdding] = useState(false);
  const add = () => {
    if (adding || !text.trim()) return;
    setAdding(true);
    onAdd(text.trim())
      .then(() => setText(''))
      .finally(() => setAdding(false));
  };
  return (
    <div className="memory-add">
      <input
        className="field"
        value={text}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && add()}
      />
      <button type="button" className="secondary-button" disabled={adding || !text.trim()} onClick={add}>
        Add
      </button>
    </div>
  );
}
