import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { RiskCalculator } from './RiskCalculator';

afterEach(cleanup);

const type = (label: string, value: string) => fireEvent.change(screen.getByRole('spinbutton', { name: label }), { target: { value } });

describe('the risk calculator form', () => {
  it.each([
    ['untouched, it asks for the prices without an error', [], 'Enter an entry and a stop price.', 'risk-prompt'],
    ['with only an entry, the missing stop is an error', [['Entry price', '100']], 'Enter an entry and a stop price.', 'risk-error'],
    ['with the stop on the entry, that is an error', [['Entry price', '100'], ['Stop price', '100']], 'The stop has to be away from the entry.', 'risk-error'],
  ] as const)('%s', (_name, typed, text, look) => {
    render(<RiskCalculator />);
    for (const [label, value] of typed) type(label, value);
    expect(screen.getByText(text).className).toBe(look);
  });
});
