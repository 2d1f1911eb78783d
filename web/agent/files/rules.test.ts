import { describe, expect, it } from 'vitest';
import { fileActions, fileIcon, fileKindLabel, fileSize, viewerRefOf } from './rules';

describe('what the app can show itself', () => {
  it.each([
    ['audio/midi', 'song.kar', false],
    ['application/octet-stream', 'tune.MID', false],
    ['application/octet-stream', 'notes.final.txt', true],
    ['application/octet-stream', 'report', false],
    ['application/pdf', 'a', true],
    ['video/mp4', 'clip', true],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'x', true],
    ['application/zip', 'all.zip', false],
  ])('%s %s → viewable %s', (mime, name, view) => {
    expect(fileActions(mime, name, false)).toEqual({ view, open: !view, reveal: false, download: true });
  });

  it('offers reveal only with local files on', () => {
    expect(fileActions('text/plain', 'a.txt', true).reveal).toBe(true);
  });
});

describe('kind labels, sizes and icons', () => {
  it.each([
    ['application/octet-stream', 'report', 'File'],
    ['application/octet-stream', 'data.parquet', 'PARQUET'],
    ['text/csv', 'a.csv', 'Spreadsheet (CSV)'],
    ['image/webp', 'a', 'Image'],
    ['video/quicktime', 'a', 'Video'],
    ['text/html', 'a', 'Web page'],
  ])('%s %s → %s', (mime, name, label) => {
    expect(fileKindLabel(mime, name)).toBe(label);
  });

  it.each([
    [1023, '1023 B'],
    [1536, '2 KB'],
    [1_572_864, '1.5 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(fileSize(bytes)).toBe(text);
  });

  it.each([
    ['image/png', 'a', 'Image'],
    ['application/octet-stream', 'x.MIDI', 'Music'],
    ['application/octet-stream', 'x.csv', 'FileSpreadsheet'],
    ['text/html', 'x', 'Globe'],
    ['application/pdf', 'x', 'FileText'],
  ])('%s %s → %s', (mime, name, icon) => {
    expect(fileIcon(mime, name)).toBe(icon);
  });

  it('opens made files as artifacts and given ones as uploads', () => {
    expect(viewerRefOf({ artifact_id: 'a1', upload_id: 'u1', name: 'x' })).toEqual({ kind: 'artifact', id: 'a1', name: 'x' });
    expect(viewerRefOf({ upload_id: 'u1', name: 'y' })).toEqual({ kind: 'upload', id: 'u1', name: 'y' });
    expect(viewerRefOf({ name: 'z' })).toBeNull();
  });
});
