// The tag taxonomy's dimensions as the pages colour and name them. The list is
// generated from the program's built-in taxonomy, which a program test keeps
// in step.
import generated from '../generated/taxonomy.json';

export interface Dimension {
  name: string;
  label: string;
  color: string;
}

export const dimensions: readonly Dimension[] = generated.dimensions.map(({ name, label, color }) => ({ name, label, color }));

/** Where every group outside the taxonomy goes. */
export const descriptive: Dimension = { name: 'descriptive', label: 'Descriptive', color: '#90a4ae' };

/** The dimension of a tag group; any other group counts as descriptive. */
export function dimensionOf(group: string): Dimension {
  return dimensions.find((d) => d.name === group) ?? descriptive;
}
