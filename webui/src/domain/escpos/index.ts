export * from './documento';
export * from './escpos';
