// Window-wide paste and drop of files while the main screen is enabled: files are attached, long
// text becomes a file, a file manager's file name fetches the files from the system pasteboard.

import { useEffect, useRef, useState, type RefObject } from 'react';
import { clipboardFiles } from '../../../core/bridge';
import { pastedFileName, pasteAction, PLAIN_PASTE_MS } from './paste';

export interface PasteAndDropOptions {
  enabled: boolean;
  composer: RefObject<HTMLTextAreaElement | null>;
  onFiles: (files: File[]) => void;
  /** Puts text at the end of the composer's text and moves the caret there. */
  insertText: (text: string) => void;
}

const isMac = () => /Mac/i.test(navigator.platform || navigator.userAgent);

/** Another text field has focus (the composer itself is handled), or a dialog is open. */
function ignored(composer: HTMLElement | null): boolean {
  if (document.querySelector('[data-dismiss]')) return true;
  const el = document.activeElement as HTMLElement | null;
  if (!el || el === composer) return false;
  return el.isContentEditable || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT';
}

/** Reads the pasteboard through the async clipboard: the first plain text and every non-HTML type as a file. */
async function readClipboard(): Promise<{ files: File[]; text: string }> {
  const files: File[] = [];
  let text = '';
  try {
    for (const item of await navigator.clipboard.read()) {
      for (const type of item.types) {
        if (type === 'text/plain') {
          if (!text) text = await (await item.getType(type)).text();
        } else if (type !== 'text/html') {
          files.push(new File([await item.getType(type)], pastedFileName(type), { type }));
        }
      }
    }
  } catch {
    try {
      text = await navigator.clipboard.readText();
    } catch {
      text = '';
    }
  }
  return { files, text };
}

/** The paste's files; some engines list a pasted image only among the items. */
function pastedFiles(data: DataTransfer): File[] {
  const files = [...data.files];
  if (files.length) return files;
  return [...(data.items ?? [])].flatMap((item) => (item.kind === 'file' ? (item.getAsFile() ?? []) : []));
}

export function usePasteAndDrop(o: PasteAndDropOptions): { dragging: boolean } {
  const opts = useRef(o);
  opts.current = o;
  const [dragging, setDragging] = useState(false);

  useEffect(() => {
    if (!o.enabled) return;
    let plainUntil = 0;
    let depth = 0;
    // The overlay's state is only set when it changes: every key press ends a drag, and most of
    // them must not wake the composer.
    let shown = false;
    const show = (on: boolean) => {
      if (on === shown) return;
      shown = on;
      setDragging(on);
    };

    const handle = (files: File[], text: string, plain: boolean, inComposer: boolean): boolean => {
      const { onFiles, insertText } = opts.current;
      const action = pasteAction(files, text, { plain, inComposer });
      if (action.kind === 'default') return false;
      if (action.kind === 'attach') onFiles(action.files);
      else if (action.kind === 'insert') insertText(action.text);
      else {
        void clipboardFiles().then(async (found) => {
          if (found.length) return opts.current.onFiles(found);
          if (action.fallbackText.trim()) return opts.current.insertText(action.fallbackText);
          // A screenshot is an image with no file behind it and no text: read it from the clipboard.
          const { files: images } = await readClipboard();
          if (images.length) opts.current.onFiles(images);
        });
      }
      return true;
    };

    const onPaste = (e: ClipboardEvent) => {
      const composer = opts.current.composer.current;
      if (ignored(composer) || !e.clipboardData) return;
      const files = pastedFiles(e.clipboardData);
      const text = e.clipboardData.getData('text/plain');
      if (handle(files, text, Date.now() < plainUntil, document.activeElement === composer)) e.preventDefault();
    };

    const onKey = (e: KeyboardEvent) => {
      stopDrag();
      if (e.key.toLowerCase() !== 'v') return;
      if ((e.metaKey || e.ctrlKey) && e.shiftKey && !e.altKey) plainUntil = Date.now() + PLAIN_PASTE_MS;
      // On a Mac, Control-V is no paste for the page, so it is taken over here.
      if (!isMac() || !e.ctrlKey || e.metaKey || e.altKey) return;
      const composer = opts.current.composer.current;
      if (ignored(composer)) return;
      e.preventDefault();
      const plain = e.shiftKey;
      void readClipboard().then(async ({ files, text }) => {
        const found = files.length || text ? files : await clipboardFiles();
        // No ordinary paste runs for this key, so text goes in through the page even in the composer.
        handle(found, text, plain, false);
      });
    };

    const carriesFiles = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes('Files');
    const stopDrag = () => {
      depth = 0;
      show(false);
    };
    const onEnter = (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      depth += 1;
      show(true);
    };
    const onLeave = (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) show(false);
    };
    const onOver = (e: DragEvent) => {
      if (carriesFiles(e)) e.preventDefault();
    };
    const onDrop = (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      stopDrag();
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length) opts.current.onFiles(files);
    };

    const listeners: [string, EventListener][] = [
      ['paste', onPaste as EventListener],
      ['keydown', onKey as EventListener],
      ['dragenter', onEnter as EventListener],
      ['dragleave', onLeave as EventListener],
      ['dragover', onOver as EventListener],
      ['drop', onDrop as EventListener],
      ['dragend', stopDrag],
      ['pointerdown', stopDrag],
      ['blur', stopDrag],
    ];
    for (const [name, fn] of listeners) window.addEventListener(name, fn);
    return () => {
      for (const [name, fn] of listeners) window.removeEventListener(name, fn);
      setDragging(false);
    };
  }, [o.enabled]);

  return { dragging };
}
