import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AttachmentChips } from './AttachmentChips';

afterEach(cleanup);

describe('attachment chips in the composer', () => {
  it.each([
    ['a stored picture shows its thumbnail', { id: 'a', name: 'cat.png', content_type: 'image/png', storage_key: 'a/cat.png' }, '/uploads/a/cat.png'],
    ['a picture still on its way shows the picture icon', { id: 'b', name: 'dog.png', content_type: 'image/png' }, null],
    ['a document shows no picture', { id: 'c', name: 'plan.pdf', content_type: 'application/pdf', storage_key: 'c/plan.pdf' }, null],
  ])('%s', (_, file, src) => {
    const { container } = render(<AttachmentChips files={[file]} onRemove={() => undefined} />);
    expect(container.querySelector('img.attachment-thumb')?.getAttribute('src') ?? null).toBe(src);
    expect(container.textContent).toContain(file.name);
  });

  it('removes the chip it was asked to', () => {
    const onRemove = vi.fn();
    const { getByRole } = render(<AttachmentChips files={[{ id: 'a', name: 'cat.png', content_type: 'image/png', storage_key: 'a/cat.png' }]} onRemove={onRemove} />);
    fireEvent.click(getByRole('button', { name: 'Remove cat.png' }));
    expect(onRemove).toHaveBeenCalledWith('a');
  });
});
